// JPEG decoding against libjpeg's own compressor: colour, grey and
// progressive files on flat 8x8 blocks, and the broken ones.
#include <gtest/gtest.h>

#include "image_test_util.h"

namespace imagetest {
namespace {

using testsupport::JpegOptions;

// The flat squares line up with JPEG's 8x8 blocks, so no brightness edge falls inside one. What
// remains is rounding in the colour conversion and quantisation, hence the small tolerance.
TEST(ImageJpegTest, FlatBlocksComeBackWithinThree) {
  struct Case {
    const char* name;
    bool gray, progressive;
  };
  for (const Case& c : {Case{"baseline", false, false}, Case{"grey", true, false}, Case{"progressive", false, true}}) {
    SCOPED_TRACE(c.name);
    const Picture pic = testsupport::BlockPicture(32, 24, 8, false, c.gray);
    JpegOptions o;
    o.gray = c.gray;
    o.progressive = c.progressive;
    plat::Image img;
    ASSERT_EQ(Decode(testsupport::WriteJpeg(pic, o), img), plat::Status::Ok);
    EXPECT_TRUE(Matches(img, pic, 3));
  }
}

// libjpeg's default error handler ends the process, so getting a status back at all is part of
// what is tested.
TEST(ImageJpegTest, BrokenFilesFailAndTheProcessLives) {
  const Bytes good = testsupport::WriteJpeg(testsupport::BlockPicture(32, 32, 8, false, false), {});
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
  // Drops the two-byte end marker.
  Bytes no_eoi(good.begin(), good.end() - 2);
  // Starts with the signature so that it is taken for a JPEG and ends as BadData, not Unsupported.
  // The bytes that follow stay below 251, so no 0xFF and therefore no further marker appears.
  Bytes garbage = {0xFF, 0xD8, 0xFF};
  for (int i = 0; i < 500; ++i) garbage.push_back(static_cast<uint8_t>(i * 7919 % 251));
  const Bytes cmyk = [] {
    JpegOptions o;
    o.cmyk = true;
    return testsupport::WriteJpeg(testsupport::BlockPicture(16, 16, 8, true, false), o);
  }();
  struct Case {
    const char* name;
    // Refers to the buffers above, which outlive the loop.
    const Bytes& file;
    plat::Status want;
  };
  for (const Case& c : {Case{"truncated", truncated, plat::Status::BadData}, Case{"end marker missing", no_eoi, plat::Status::BadData},
                        Case{"garbage", garbage, plat::Status::BadData},
                        Case{"CMYK", cmyk, plat::Status::Unsupported}}) {
    plat::Image img;
    EXPECT_EQ(Decode(c.file, img), c.want) << c.name;
    EXPECT_TRUE(img.bytes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace imagetest
