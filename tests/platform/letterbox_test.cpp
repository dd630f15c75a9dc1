// Where the render target lands on a drawable of another size.
#include "platform/letterbox.h"

#include <gtest/gtest.h>

namespace {

TEST(LetterboxTest, ScalesByTheSmallerRatioAndCentres) {
  struct Case {
    const char* name;
    int dw, dh, tw, th;
    plat::Rect want;
  };
  // The smaller ratio decides: 1000/640 = 1.5625 and 700/480 = 1.4583, so the width is 640 *
  // 1.4583 = 933.3, rounded to 933. The bars share the remaining 67, and half of it, 33.5, is cut
  // to 33. For 320x200 the width 266.7 rounds up to 267 and the offset 26.5 is cut to 26. A size
  // of zero or less gives an empty rectangle at the origin.
  const Case cases[] = {
      {"same size", 640, 480, 640, 480, {0, 0, 640, 480}},
      {"HiDPI double", 1280, 960, 640, 480, {0, 0, 1280, 960}},
      {"16:9 desktop: bars left and right", 1920, 1080, 640, 480, {240, 0, 1440, 1080}},
      {"tall drawable: bars top and bottom", 640, 800, 640, 480, {0, 160, 640, 480}},
      {"fractional scale, rounded", 1000, 700, 640, 480, {33, 0, 933, 700}},
      {"smaller drawable", 320, 200, 640, 480, {26, 0, 267, 200}},
      {"zero drawable", 0, 480, 640, 480, {0, 0, 0, 0}},
      {"negative target", 640, 480, -1, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const plat::Rect r = plat::LetterboxRect(c.dw, c.dh, c.tw, c.th);
    EXPECT_EQ(r.x, c.want.x) << c.name;
    EXPECT_EQ(r.y, c.want.y) << c.name;
    EXPECT_EQ(r.w, c.want.w) << c.name;
    EXPECT_EQ(r.h, c.want.h) << c.name;
  }
}

}  // namespace
