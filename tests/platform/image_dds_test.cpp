// DDS decoding against our own writer: every uncompressed format, DXT blocks
// given explicitly (both DXT1 modes, DXT2-5, cropping, mip chains), and the
// refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "image_test_util.h"

namespace imagetest {
namespace {

using testsupport::DdsMaskFormat;
using testsupport::MaskRoundTrip;

// Pixel format flags, which combine: A8R8G8B8 uses kRgb | kAlphaPixels = 0x41.
constexpr uint32_t kAlphaPixels = 0x1, kAlpha = 0x2, kRgb = 0x40, kLum = 0x20000;

TEST(ImageDdsTest, UncompressedFormatsByMask) {
  struct Case {
    const char* name;
    // Bit count, flags, then the red, green, blue and alpha masks.
    DdsMaskFormat f;
    int mips;
  };
  const Case cases[] = {
      {"A8R8G8B8", {32, kRgb | kAlphaPixels, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},
      {"X8R8G8B8", {32, kRgb, 0xFF0000, 0xFF00, 0xFF, 0}, 2},
      {"R8G8B8", {24, kRgb, 0xFF0000, 0xFF00, 0xFF, 0}, 0},
      {"R5G6B5", {16, kRgb, 0xF800, 0x07E0, 0x001F, 0}, 3},
      {"X1R5G5B5", {16, kRgb, 0x7C00, 0x03E0, 0x001F, 0}, 0},
      {"A1R5G5B5", {16, kRgb | kAlphaPixels, 0x7C00, 0x03E0, 0x001F, 0x8000}, 0},
      {"A4R4G4B4", {16, kRgb | kAlphaPixels, 0x0F00, 0x00F0, 0x000F, 0xF000}, 1},
      {"X4R4G4B4", {16, kRgb, 0x0F00, 0x00F0, 0x000F, 0}, 0},
      {"A8B8G8R8", {32, kRgb | kAlphaPixels, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0},
      {"L8", {8, kLum, 0xFF, 0, 0, 0}, 0},
      {"A8L8", {16, kLum | kAlphaPixels, 0xFF, 0, 0, 0xFF00}, 0},
      {"A8", {8, kAlpha, 0, 0, 0, 0xFF}, 0},
  };
  for (const Case& c : cases) {
    // At 24 bits these widths make rows of 27 and 30 bytes. Neither is a multiple of four, so a
    // decoder that disagrees with the writer about row padding would shift the rows.
    for (const auto& [w, h] : {std::pair{9, 5}, std::pair{10, 6}}) {
      SCOPED_TRACE(testing::Message() << c.name << " " << w << "x" << h);
      const Picture pic = testsupport::PatternPicture(w, h, true);
      plat::Image img;
      ASSERT_EQ(Decode(testsupport::WriteDdsMasked(pic, c.f, c.mips), img), plat::Status::Ok);
      // Luminance is tested as a bit because A8L8 adds the alpha flag to it; alpha-only formats
      // have no other flag, so they are compared whole.
      const bool lum = c.f.pf_flags & kLum, alpha_only = c.f.pf_flags == kAlpha;
      // Needs both the flag and a mask; X8R8G8B8 has neither and must decode as opaque.
      const bool alpha = (c.f.pf_flags & (kAlphaPixels | kAlpha)) && c.f.a;
      EXPECT_TRUE(Matches(img, pic, 0, [&](const Rgba& p) {
        Rgba want;
        if (lum) {
          // The single stored channel is taken from red and spread over all three.
          want.r = want.g = want.b = MaskRoundTrip(p.r, c.f.r);
        } else if (!alpha_only) {
          want = {MaskRoundTrip(p.r, c.f.r), MaskRoundTrip(p.g, c.f.g), MaskRoundTrip(p.b, c.f.b), 0};
        }
        want.a = alpha ? MaskRoundTrip(p.a, c.f.a) : 255;
        return want;
      }));
    }
  }
}

// A 4x4 block's texels from its 16 indices into a four-entry table.
Picture FromIndices(const uint8_t (&idx)[16], const Rgba (&table)[4]) {
  Picture p(4, 4);
  // Row by row: index 5 lands at (1, 1).
  for (int i = 0; i < 16; ++i) p.at(i % 4, i / 4) = table[idx[i]];
  return p;
}

// Each entry occurs four times. The first two texels use entries 0 and 1, which lets the tests
// check both endpoints at (0, 0) and (1, 0).
constexpr uint8_t kIdx[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
// Red and blue as 565 endpoints, and what they expand to.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

TEST(ImageDdsTest, Dxt1BothModes) {
  struct Case {
    const char* name;
    uint16_t c0, c1;
    Rgba table[4];
  };
  // With c0 > c1, entries 2 and 3 are one-third mixes: (2 * 255 + 0) / 3 = 170 and 85. Otherwise
  // entry 2 is the midpoint, 127.5 taken as 128, and entry 3 is transparent black. Equal endpoints
  // belong to the second mode.
  const Case cases[] = {
      {"four colours (c0 > c1)", kRed, kBlue, {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}}},
      {"three colours and transparent (c0 < c1)", kBlue, kRed, {{0, 0, 255}, {255, 0, 0}, {128, 0, 128}, {0, 0, 0, 0}}},
      {"equal endpoints", 0x8410, 0x8410, {{132, 130, 132}, {132, 130, 132}, {132, 130, 132}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes blocks;
    testsupport::PutColorBlock(blocks, c.c0, c.c1, kIdx);
    plat::Image img;
    ASSERT_EQ(Decode(testsupport::WriteDdsBlocks(4, 4, "DXT1", blocks), img), plat::Status::Ok);
    // The tolerance of 1 leaves room for other roundings of the mixed colours.
    EXPECT_TRUE(Matches(img, FromIndices(kIdx, c.table), 1));
    // Endpoints come out exact.
    EXPECT_EQ(At(img, 0, 0), c.table[0]);
    EXPECT_EQ(At(img, 1, 0), c.table[1]);
  }
}

TEST(ImageDdsTest, Dxt2To5UseFourColoursAlways) {
  // c0 < c1 would select DXT1's three-colour mode; DXT2-5 must ignore that.
  const Rgba colors[4] = {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}};
  const uint8_t alpha4[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Runs through all eight alpha entries and then back, so each one is used twice.
  const uint8_t aidx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
  struct Case {
    const char* fourcc;
    bool explicit_alpha;
    uint8_t a0, a1;
    uint8_t alpha_table[8];
  };
  // With a0 > a1 there are six mixes in sevenths, the first (6 * 200 + 60) / 7 = 180. Otherwise
  // there are four in fifths, the first (4 * 60 + 200) / 5 = 88, followed by fixed 0 and 255.
  const Case cases[] = {
      {"DXT2", true, 0, 0, {}},
      {"DXT3", true, 0, 0, {}},
      {"DXT4", false, 200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
      {"DXT5", false, 200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
      {"DXT5 six alphas", false, 60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    Bytes blocks;
    // The 8 alpha bytes come before the 8 colour bytes in each block, so they must be appended
    // first.
    if (c.explicit_alpha) {
      testsupport::PutAlphaBlock3(blocks, alpha4);
    } else {
      testsupport::PutAlphaBlock5(blocks, c.a0, c.a1, aidx);
    }
    testsupport::PutColorBlock(blocks, kBlue, kRed, kIdx);
    // The name of the six-alpha case is no FourCC, so names that start with DXT5 are cut to it.
    const char* fourcc = std::strncmp(c.fourcc, "DXT5", 4) == 0 ? "DXT5" : c.fourcc;
    plat::Image img;
    ASSERT_EQ(Decode(testsupport::WriteDdsBlocks(4, 4, fourcc, blocks), img), plat::Status::Ok);
    // Alpha is filled in separately: a 4-bit value times 17 covers the full range, 15 * 17 = 255.
    Picture want = FromIndices(kIdx, colors);
    for (int i = 0; i < 16; ++i)
      want.at(i % 4, i / 4).a = c.explicit_alpha ? static_cast<uint8_t>(alpha4[i] * 17) : c.alpha_table[aidx[i]];
    EXPECT_TRUE(Matches(img, want, 1));
    EXPECT_EQ(At(img, 0, 0).b, 255);  // endpoint exact
    if (!c.explicit_alpha) {
      EXPECT_EQ(At(img, 0, 0).a, c.a0);
    }
  }
}

TEST(ImageDdsTest, BlocksAreCroppedAndMipsIgnored) {
  // 10x6: 3x2 blocks, each a solid colour from its own endpoint.
  const uint16_t colours[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F};
  // Index 0 everywhere makes each block solid in its first endpoint.
  const uint8_t zero[16] = {};
  Bytes blocks;
  for (uint16_t c : colours) testsupport::PutColorBlock(blocks, c, 0, zero);
  // The same first level must come back whether or not smaller levels follow it.
  for (int mips : {0, 3}) {
    SCOPED_TRACE(mips);
    plat::Image img;
    ASSERT_EQ(Decode(testsupport::WriteDdsBlocks(10, 6, "DXT1", blocks, mips), img), plat::Status::Ok);
    ASSERT_TRUE(SameSize(img, 10, 6));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        // Three blocks make up a row: (9, 5) falls in block 1 * 3 + 2 = 5, the last one. Columns
        // 10 and 11 and rows 6 and 7 of the blocks are cropped.
        const uint16_t c = colours[(y / 4) * 3 + x / 4];
        // Each channel is either 0 or at its maximum, so the expansion is exact and the test can
        // demand equality.
        const Rgba want{static_cast<uint8_t>((c >> 11) * 255 / 31), static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63),
                        static_cast<uint8_t>((c & 31) * 255 / 31)};
        EXPECT_EQ(At(img, x, y), want) << x << "," << y;
      }
  }
}

TEST(ImageDdsTest, RefusesWhatNoDataUses) {
  const Picture pic = testsupport::PatternPicture(4, 4, true);
  const Bytes good = testsupport::WriteDdsMasked(pic, {32, kRgb | kAlphaPixels, 0xFF0000, 0xFF00, 0xFF, 0xFF000000});
  // Writes a 32-bit little-endian field. Offsets count from the start of the file, so they include
  // the 4-byte magic: height is at 12 and width at 16.
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Replaces the RGB and alpha flags, so the format is taken from the four characters at 84. The
  // unknown case is copied from this one to keep the flag.
  Bytes dx10 = patched(80, 0x4);  // FourCC flag
  std::memcpy(&dx10[84], "DX10", 4);
  Bytes unknown = dx10;
  std::memcpy(&unknown[84], "ATI2", 4);
  struct Case {
    const char* name;
    Bytes file;
    plat::Status want;
  };
  // Claiming width 5 asks for 5 * 4 * 4 = 80 pixel bytes where the 4x4 picture has 64.
  const Case cases[] = {
      {"header size 123", patched(4, 123), plat::Status::BadData},
      {"pixel format size 24", patched(76, 24), plat::Status::BadData},
      {"cube map", patched(112, 0x200 | 0xFC00), plat::Status::Unsupported},
      {"volume", patched(112, 0x200000), plat::Status::Unsupported},
      {"DX10 header", dx10, plat::Status::Unsupported},
      {"unknown FourCC", unknown, plat::Status::Unsupported},
      {"width 0", patched(16, 0), plat::Status::BadData},
      {"height 16385", patched(12, 16385), plat::Status::Unsupported},
      {"huge sides", patched(12, 0xFFFFFFFF), plat::Status::Unsupported},
      {"pixels missing for the claimed size", patched(16, 5), plat::Status::BadData},
      {"bit count 12", patched(88, 12), plat::Status::Unsupported},
  };
  for (const Case& c : cases) {
    plat::Image img;
    EXPECT_EQ(Decode(c.file, img), c.want) << c.name;
    EXPECT_TRUE(img.bytes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace imagetest
