// PNG decoding against our own zlib-based writer: every colour type, 16-bit
// samples without gAMA, palette with tRNS, Adam7, and a CRC error.
#include <gtest/gtest.h>

#include "image_test_util.h"

namespace imagetest {
namespace {

using testsupport::PngOptions;

// Each case encodes a source picture, decodes it and compares exactly with tolerance 0, so a
// rounding error of one step in any channel fails.
TEST(ImagePngTest, ColourTypesAndDepths) {
  const std::vector<Rgba> palette = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {10, 20, 30, 255},
                                     {200, 100, 50, 7}};
  struct Case {
    const char* name;
    int color_type, depth;
    bool adam7;
  };
  const Case cases[] = {
      {"RGBA", 6, 8, false},       {"RGB", 2, 8, false},          {"gray", 0, 8, false},
      {"gray + alpha", 4, 8, false}, {"palette + tRNS", 3, 8, false}, {"RGBA 16-bit without gAMA", 6, 16, false},
      {"RGB 16-bit", 2, 16, false}, {"gray 16-bit", 0, 16, false},  {"Adam7 RGBA", 6, 8, true},
      {"Adam7 palette", 3, 8, true},
  };
  for (const Case& c : cases) {
    // The odd sizes leave Adam7 passes empty or partial: pass 2 starts at column 4, so a 3 pixel
    // wide image has no data for it, and a 1x1 image has only pass 1.
    for (const auto& [w, h] : {std::pair{13, 11}, std::pair{1, 1}, std::pair{3, 9}}) {
      SCOPED_TRACE(testing::Message() << c.name << " " << w << "x" << h);
      PngOptions o;
      o.color_type = c.color_type;
      o.bit_depth = c.depth;
      o.adam7 = c.adam7;
      o.palette = palette;
      const Picture pic =
          c.color_type == 3 ? testsupport::PalettePicture(w, h, palette) : testsupport::PatternPicture(w, h, true);
      plat::Image img;
      ASSERT_EQ(Decode(testsupport::WritePng(pic, o), img), plat::Status::Ok);
      // The source picture is reduced to what the colour type can store. Gray types carry one
      // channel, expected back in all three, and types 0 and 2 have no alpha, so they decode as
      // opaque: (10, 20, 30, 128) becomes (10, 10, 10, 255) for type 0.
      EXPECT_TRUE(Matches(img, pic, 0, [&](const Rgba& p) {
        Rgba want = p;
        if (c.color_type == 0 || c.color_type == 4) want.g = want.b = p.r;
        if (c.color_type == 0 || c.color_type == 2) want.a = 255;
        return want;
      }));
    }
  }
}

TEST(ImagePngTest, CorruptDataFails) {
  const Picture pic = testsupport::PatternPicture(8, 8, true);
  const Bytes good = testsupport::WritePng(pic, {});
  struct Case {
    const char* name;
    // Byte offset to damage. The closing IEND chunk takes 12 bytes, so size - 12 - 2 falls inside
    // the CRC of the chunk before it.
    size_t at;
  };
  // IHDR's CRC sits at 29..32; the first IDAT's type at 37.
  for (const Case& c : {Case{"IHDR CRC", 30}, Case{"last IDAT CRC", good.size() - 12 - 2},
                        Case{"IDAT type", 37 + 1}, Case{"zlib stream", 41 + 2}}) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    bad[c.at] ^= 0x5A;
    plat::Image img;
    EXPECT_NE(Decode(bad, img), plat::Status::Ok);
  }
}

}  // namespace
}  // namespace imagetest
