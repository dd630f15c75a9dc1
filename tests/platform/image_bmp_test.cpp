// BMP decoding against our own writer: every header size and bit depth,
// bit fields, RLE4/RLE8 and top-down rows, plus the refusals.
#include <gtest/gtest.h>

#include "image_test_util.h"

namespace imagetest {
namespace {

using testsupport::BmpOptions;
using testsupport::MaskRoundTrip;
using C = BmpOptions::Compression;

// Values wrap at 8 bits. Since 53 is odd, the reds of up to 256 entries all differ, so a wrong
// index shows up as a wrong colour. Entry 0 is (7, 255, 0) and entry 1 is (60, 226, 97).
std::vector<Rgba> Palette(int n) {
  std::vector<Rgba> p;
  for (int i = 0; i < n; ++i)
    p.push_back({static_cast<uint8_t>(i * 53 + 7), static_cast<uint8_t>(255 - i * 29), static_cast<uint8_t>(i * 97)});
  return p;
}

// Each case writes a picture, decodes it and compares without tolerance. What a format cannot
// store is applied to the expected pixels instead, by passing them through the same masks.
TEST(ImageBmpTest, EveryHeaderAndDepth) {
  struct Case {
    const char* name;
    int header, bits;
    C compression;
    // Red, green, blue, alpha. Left zero where the format implies its layout.
    uint32_t masks[4];
    bool top_down;
  };
  const Case cases[] = {
      {"core 1 bit", 12, 1, C::Rgb, {}, false},
      {"core 4 bit", 12, 4, C::Rgb, {}, false},
      {"core 8 bit", 12, 8, C::Rgb, {}, false},
      {"core 24 bit", 12, 24, C::Rgb, {}, false},
      {"info 1 bit", 40, 1, C::Rgb, {}, false},
      {"info 4 bit", 40, 4, C::Rgb, {}, false},
      {"info 8 bit", 40, 8, C::Rgb, {}, false},
      {"info 16 bit 555", 40, 16, C::Rgb, {}, false},
      {"info 24 bit", 40, 24, C::Rgb, {}, false},
      {"info 32 bit: no alpha", 40, 32, C::Rgb, {}, false},
      {"info fields 565", 40, 16, C::Bitfields, {0xF800, 0x07E0, 0x001F, 0}, false},
      {"info fields 32", 40, 32, C::Bitfields, {0xFF0000, 0xFF00, 0xFF, 0}, false},
      {"v2 fields 10-bit", 52, 32, C::Bitfields, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, false},
      {"v3 fields with alpha", 56, 32, C::Bitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
      {"v4 fields 4444: 16-bit alpha ignored", 108, 16, C::Bitfields, {0x0F00, 0x00F0, 0x000F, 0xF000}, false},
      {"v4 fields odd masks", 108, 32, C::Bitfields, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, false},
      {"v5 fields with alpha", 124, 32, C::Bitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
      {"v5 rgb with alpha mask", 124, 32, C::Rgb, {0, 0, 0, 0xFF000000}, false},
      {"v5 24 bit", 124, 24, C::Rgb, {}, false},
      {"rle8", 40, 8, C::Rle8, {}, false},
      {"rle4", 40, 4, C::Rle4, {}, false},
      {"top-down 24", 40, 24, C::Rgb, {}, true},
      {"top-down 8", 40, 8, C::Rgb, {}, true},
      {"top-down fields", 124, 32, C::Bitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpOptions o;
    o.header_size = c.header;
    o.bits = c.bits;
    o.compression = c.compression;
    for (int i = 0; i < 4; ++i) o.masks[i] = c.masks[i];
    o.top_down = c.top_down;
    // Odd sizes exercise row padding; RLE rows get runs and literals.
    Picture pic;
    if (c.bits <= 8) {
      // Gives 2 entries for 1 bit and 16 for 4 bits. The 16 that 8 bits would get are replaced by
      // 200 on the next line, a palette shorter than the 256 an index could reach.
      o.palette = Palette(1 << std::min(c.bits, 4));
      if (c.bits == 8) o.palette = Palette(200);
      pic = testsupport::PalettePicture(13, 7, o.palette);
      if (c.compression == C::Rle8 || c.compression == C::Rle4)
        for (int x = 2; x < 9; ++x) pic.at(x, 3) = o.palette[1];  // a run inside a row
    } else {
      // At 24 bits a row of 13 pixels is 39 bytes and is padded to 40.
      pic = testsupport::PatternPicture(13, 7, true);
    }
    plat::Image img;
    ASSERT_EQ(Decode(testsupport::WriteBmp(pic, o), img), plat::Status::Ok);
    uint32_t m[4] = {c.masks[0], c.masks[1], c.masks[2], c.masks[3]};
    // Alpha counts only at 32 bits with an alpha mask; the 4444 case has a mask but must come out
    // opaque.
    const bool alpha = c.bits == 32 && m[3] != 0;
    // Uncompressed 16-bit and 32-bit files imply 555 and 8-8-8 layouts, so the masks missing from
    // the table are filled in for the comparison. m[3] keeps its value, which matters for the V5
    // case with only an alpha mask.
    if (c.compression == C::Rgb && c.bits == 16) m[0] = 0x7C00, m[1] = 0x3E0, m[2] = 0x1F;
    if (c.compression == C::Rgb && c.bits == 32) m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
    const bool packed = c.bits == 16 || c.bits == 32;
    EXPECT_TRUE(Matches(img, pic, 0, [&](const Rgba& p) {
      Rgba want = p;
      // Palette and 24-bit pixels skip this, as they lose no colour.
      if (packed) want = {MaskRoundTrip(p.r, m[0]), MaskRoundTrip(p.g, m[1]), MaskRoundTrip(p.b, m[2]), 255};
      want.a = alpha ? p.a : 255;
      return want;
    }));
  }
}

TEST(ImageBmpTest, RleEscapesSkipAndEndLines) {
  // 4x3, 8-bit palette of three colours: row 0 (bottom) "run of 2, end of
  // line"; then a delta of (1, 1) to row 2, a literal of 3 and the end.
  const std::vector<Rgba> pal = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  BmpOptions o;
  o.bits = 8;
  o.compression = C::Rle8;
  o.palette = pal;
  // Used for its header and palette only; the pixel data is replaced below.
  Bytes file = testsupport::WriteBmp(Picture(4, 3, pal[0]), o);
  // bfOffBits is little-endian at byte 10. Its two low bytes are enough, as the header and palette
  // end far below 65536.
  const uint32_t off = file[10] | (file[11] << 8);
  file.resize(off);
  // 2,1 is a run of two; 0,0 ends the line; 0,2,1,1 moves from (0, 1) to (1, 2); 0,3 starts the
  // literal 2,1,2, padded with a 0 to an even length; 0,1 ends the bitmap. Pixels passed over take
  // entry 0.
  for (uint8_t b : {2, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 1, 2, 0, 0, 1}) file.push_back(b);
  plat::Image img;
  ASSERT_EQ(Decode(file, img), plat::Status::Ok);
  ASSERT_TRUE(SameSize(img, 4, 3));
  // Rows from the top: row 2 of the file is the top row.
  const Rgba k = pal[0], r = pal[1], b = pal[2];
  const Rgba want[3][4] = {{k, b, r, b}, {k, k, k, k}, {r, r, k, k}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(img, x, y), want[y][x]) << x << "," << y;
}

TEST(ImageBmpTest, RefusesBrokenFiles) {
  BmpOptions pal8;
  pal8.bits = 8;
  pal8.palette = Palette(2);
  const Bytes small = testsupport::WriteBmp(testsupport::PalettePicture(4, 4, pal8.palette), pal8);
  // Overwrites bytes of a valid file from offset at, so each case differs from it in just the
  // fields named. Multi-byte fields are little-endian.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = small;
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  const Bytes out_of_range = [&] {
    Bytes b = small;
    const uint32_t off = b[10] | (b[11] << 8);
    // Rows are 4 bytes without padding, so this is the second pixel of the second stored row.
    b[off + 5] = 7;  // only entries 0 and 1 exist
    return b;
  }();
  struct Case {
    const char* name;
    Bytes file;
    plat::Status want;
  };
  // 0x01, 0x40 is 0x4001 = 16385, one above the limit. The huge sides are 0x7FFFFFFF each, whose
  // product does not fit 32 bits, so they must be refused before any such size is relied on.
  const Case cases[] = {
      {"bfOffBits past the end", patched(10, {0xFF, 0xFF, 0, 0}), plat::Status::BadData},
      {"palette index out of range", out_of_range, plat::Status::BadData},
      {"unknown info header size", patched(14, {64, 0, 0, 0}), plat::Status::Unsupported},
      {"width 0", patched(18, {0, 0, 0, 0}), plat::Status::BadData},
      {"height 0", patched(22, {0, 0, 0, 0}), plat::Status::BadData},
      {"width 16385", patched(18, {0x01, 0x40, 0, 0}), plat::Status::Unsupported},
      {"huge sides", patched(18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}), plat::Status::Unsupported},
      {"embedded JPEG", patched(30, {4, 0, 0, 0}), plat::Status::Unsupported},
      {"2-bit depth", patched(28, {2, 0}), plat::Status::Unsupported},
  };
  for (const Case& c : cases) {
    plat::Image img;
    // A marker that shows whether a failed decode wrote to the output.
    img.width = 99;
    EXPECT_EQ(Decode(c.file, img), c.want) << c.name;
    EXPECT_EQ(img.width, 99) << c.name << ": the output is left alone";
  }
}

}  // namespace
}  // namespace imagetest
