// Broken image files: every prefix that cuts into a fixture's header or first
// level fails cleanly; unknown magic, impossible sizes, and texture files that
// cannot be loaded leave nothing alive on the device.
#include <gtest/gtest.h>

#include <cstring>

#include "image_test_util.h"
#include "platform/headless/headless_gpu.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace imagetest {
namespace {

using testsupport::Headless;

// An encoded file with the two offsets that decide what a prefix of it must give. A prefix shorter
// than magic is not recognised and must be Unsupported; from magic up to pixels_end it is
// recognised but incomplete and must be BadData. Nothing is asserted from pixels_end on, where
// further mip levels or PNG's closing chunk may follow.
struct Fixture {
  const char* name;
  Bytes file;
  size_t pixels_end;  // end of the header and the first level's pixels
  size_t magic;       // bytes of the signature
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  const Picture pattern = testsupport::PatternPicture(13, 7, true);
  const std::vector<Rgba> pal = {{1, 2, 3}, {200, 100, 0}, {0, 0, 255}, {9, 9, 9}};
  const Picture indexed = testsupport::PalettePicture(13, 7, pal);
  // For formats whose needed data runs to the last byte, so that each shorter prefix must fail.
  // The size is read before b is moved into the fixture.
  auto whole = [&](const char* name, Bytes b, size_t magic) {
    const size_t n = b.size();
    out.push_back({name, std::move(b), n, magic});
  };
  testsupport::BmpOptions bmp24;
  whole("BMP 24-bit", testsupport::WriteBmp(pattern, bmp24), 2);
  testsupport::BmpOptions bmp4;
  bmp4.bits = 4;
  bmp4.palette = pal;
  whole("BMP 4-bit", testsupport::WriteBmp(indexed, bmp4), 2);
  // Starts from bmp4 to keep its palette; only depth and compression change.
  testsupport::BmpOptions rle8 = bmp4;
  rle8.bits = 8;
  rle8.compression = testsupport::BmpOptions::Compression::Rle8;
  whole("BMP RLE8", testsupport::WriteBmp(indexed, rle8), 2);
  testsupport::BmpOptions v5;
  v5.header_size = 124;
  v5.bits = 32;
  v5.compression = testsupport::BmpOptions::Compression::Bitfields;
  v5.masks[0] = 0xFF0000, v5.masks[1] = 0xFF00, v5.masks[2] = 0xFF, v5.masks[3] = 0xFF000000;
  whole("BMP V5", testsupport::WriteBmp(pattern, v5), 2);

  // 0x41 is the RGB flag 0x40 plus the alpha flag 0x1. pixels_end is the 4-byte magic, the
  // 124-byte header and 13 * 7 * 4 = 364 pixel bytes, 492 in all; the second mip level lies beyond
  // it.
  out.push_back({"DDS A8R8G8B8 with mips",
                 testsupport::WriteDdsMasked(pattern, {32, 0x41, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2),
                 128 + 13 * 7 * 4, 4});
  for (const char* fourcc : {"DXT1", "DXT3", "DXT5"}) {
    const size_t block = std::strcmp(fourcc, "DXT1") == 0 ? 8 : 16;
    Bytes blocks;
    // 13x7 rounds up to 4x2 blocks, so 64 bytes for DXT1 and 128 for the others. The content is
    // arbitrary, because only the status is checked.
    for (size_t i = 0; i < 4 * 2 * block; ++i) blocks.push_back(static_cast<uint8_t>(i * 31 + 7));
    out.push_back({fourcc, testsupport::WriteDdsBlocks(13, 7, fourcc, blocks, 2), 128 + blocks.size(), 4});
  }

  for (const auto& [name, type, adam7] : {std::tuple{"PNG RGBA", 6, false}, std::tuple{"PNG Adam7", 6, true},
                                          std::tuple{"PNG palette", 3, false}}) {
    testsupport::PngOptions o;
    o.color_type = type;
    o.adam7 = adam7;
    o.palette = pal;
    // Colour type 3 stores palette indices, so it needs the picture built from pal.
    Bytes b = testsupport::WritePng(type == 3 ? indexed : pattern, o);
    // IEND is 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC. Taken before b is moved
    // away.
    const size_t end = b.size() - 12;  // IEND follows the pixels
    out.push_back({name, std::move(b), end, 8});
  }

  testsupport::JpegOptions progressive;
  progressive.progressive = true;
  whole("JPEG", testsupport::WriteJpeg(testsupport::BlockPicture(16, 16, 8, false, false), {}), 3);
  whole("JPEG progressive", testsupport::WriteJpeg(testsupport::BlockPicture(16, 16, 8, false, false), progressive), 3);
  return out;
}

// Each whole file has to decode first; otherwise a failing prefix would say nothing about
// truncation.
TEST(ImageBadInputTest, EveryPrefixFailsCleanly) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    plat::Image whole;
    ASSERT_EQ(Decode(f.file, whole), plat::Status::Ok);
    for (size_t n = 0; n < f.pixels_end; ++n) {
      const Bytes prefix(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(n));
      plat::Image img;
      // For a BMP, lengths 0 and 1 give Unsupported and length 2 onwards gives BadData.
      const plat::Status want = n < f.magic ? plat::Status::Unsupported : plat::Status::BadData;
      const plat::Status got = Decode(prefix, img);
      // Checked by hand instead of with EXPECT so that the break reports just the shortest bad
      // prefix of each fixture.
      if (got != want || !img.bytes.empty()) {
        ADD_FAILURE() << "prefix of " << n << " bytes gave " << plat::StatusName(got);
        break;
      }
    }
  }
}

TEST(ImageBadInputTest, UnknownMagicAndImpossibleSizes) {
  plat::Image img;
  // Signatures cut short count as unknown. The inputs all differ in length, so the printed size
  // identifies the failing one.
  for (const Bytes& b : {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                         Bytes{'B'}, Bytes{'D', 'D', 'S'}, Bytes{0x89, 'P', 'N', 'G'}})
    EXPECT_EQ(Decode(b, img), plat::Status::Unsupported) << b.size();

  // Sides above 16384 from encoders that allow them.
  testsupport::PngOptions rgb;
  rgb.color_type = 2;
  EXPECT_EQ(Decode(testsupport::WritePng(Picture(16385, 1), rgb), img), plat::Status::Unsupported);
  EXPECT_EQ(Decode(testsupport::WriteJpeg(Picture(16385, 1), {}), img), plat::Status::Unsupported);
  // The largest side still accepted, one below the two refusals above.
  EXPECT_EQ(Decode(testsupport::WritePng(Picture(16384, 1), rgb), img), plat::Status::Ok);
  Bytes png_zero = testsupport::WritePng(Picture(2, 2), rgb);
  // Offset 16 is the 8-byte signature plus the first chunk's length and type, 4 bytes each.
  std::memset(&png_zero[16], 0, 4);  // IHDR width 0
  EXPECT_EQ(Decode(png_zero, img), plat::Status::BadData);
}

class TextureFileTest : public testsupport::TempDirTest {
 protected:
  // The base SetUp has to be called by hand because this override replaces it. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    TempDirTest::SetUp();
    plat::DeviceParams p;
    p.width = 64;
    p.height = 48;
    p.back_format = plat::PixelFormat::X8R8G8B8;
    ASSERT_EQ(Gpu().Create(0, p), plat::Status::Ok);
  }
  static plat::headless::HeadlessGpu& Gpu() { return Headless().gpu; }
};

TEST_F(TextureFileTest, LoadsTheDecodedPixels) {
  const Picture pic = testsupport::PatternPicture(5, 3, true);
  testsupport::PngOptions o;
  // Written in lower case and loaded as TEX.PNG, so the file lookup must ignore case.
  testsupport::WriteBytes("tex.png", testsupport::WritePng(pic, o));
  plat::TextureId id = 0;
  ASSERT_EQ(plat::LoadTextureFile(Gpu(), Headless().files, "TEX.PNG", id), plat::Status::Ok);
  ASSERT_NE(id, 0u);
  const auto* pixels = Gpu().Pixels(id);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(pixels->size(), 5u * 3 * 4);
  // The last pixel, (4, 2), starts at byte (2 * 5 + 4) * 4 = 56 of 60. Blue comes first, then
  // green, red and alpha; flipped rows or a padded pitch would put other bytes here.
  const Rgba& c = pic.at(4, 2);
  EXPECT_EQ((*pixels)[(2 * 5 + 4) * 4 + 0], c.b);
  EXPECT_EQ((*pixels)[(2 * 5 + 4) * 4 + 2], c.r);
  EXPECT_EQ((*pixels)[(2 * 5 + 4) * 4 + 3], c.a);
  // Released before the leak check, which is to find nothing left.
  Gpu().ReleaseTexture(id);
  EXPECT_TRUE(Gpu().AssertNoLeaks());
}

TEST_F(TextureFileTest, FailuresCreateNothing) {
  testsupport::WriteBytes("broken.bmp", Bytes{'B', 'M', 1, 2, 3});
  testsupport::WriteBytes("big.png", testsupport::WritePng(testsupport::PatternPicture(9, 2, false), {}));
  struct Case {
    const char* path;
    int max_texture_size;
    plat::Status want;
  };
  for (const Case& c : {Case{"missing.png", 16384, plat::Status::NotFound}, Case{"broken.bmp", 16384, plat::Status::BadData},
                        Case{"big.png", 8, plat::Status::Unsupported}}) {
    SCOPED_TRACE(c.path);
    // Set anew for each case: big.png is 9 wide and fails only because the limit is 8.
    Gpu().caps.max_texture_size = c.max_texture_size;
    // A marker value: a failed load must leave the caller's id as it was.
    plat::TextureId id = 77;
    EXPECT_EQ(plat::LoadTextureFile(Gpu(), Headless().files, c.path, id), c.want);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
  }
}

}  // namespace
}  // namespace imagetest
