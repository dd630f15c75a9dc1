// The headless box font: metrics from the font request and the masks of a
// text (the text sprites' pixel tests rely on them).
#include <gtest/gtest.h>

#include "platform/headless/box_text.h"

namespace {

using plat::FontSpec;
using plat::GlyphMask;

TEST(BoxFont, MetricsFromTheRequest) {
  struct Case {
    FontSpec spec;
    int h, w;
  };
  const Case cases[] = {{{0, 20, 0, ""}, 20, 10}, {{0, 0, 0, ""}, 16, 8}, {{6, -30, 0, ""}, 30, 6}, {{0, 7, 0, ""}, 7, 3}};
  for (const Case& c : cases) {
    int h = 0, w = 0;
    plat::headless::BoxFontMetrics(c.spec, h, w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(w, c.w);
  }
}

TEST(BoxFont, MasksOfAText) {
  plat::headless::BoxTextRasterizer r;
  auto font = r.CreateFont({4, 10, 0, "any"});
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(r.live_fonts, 1);
  std::vector<GlyphMask> m;
  font->Rasterize("A \x81\x40\x88\x9F\r\nB", m);  // A, space, full-width space, 亜, CR LF, B
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].x, 0);
  EXPECT_EQ(m[0].w, 3);
  EXPECT_EQ(m[0].h, 9);
  EXPECT_EQ(m[0].coverage[0], 255);
  EXPECT_EQ(m[0].coverage[2], 128);  // the last inked column
  EXPECT_EQ(m[1].x, 16);             // 4 + 4 + 8 advanced
  EXPECT_EQ(m[1].w, 7);
  EXPECT_EQ(m[2].x, 0);
  EXPECT_EQ(m[2].y, 10);
  r.fail_create = true;
  EXPECT_EQ(r.CreateFont({}), nullptr);
  EXPECT_EQ(r.created.size(), 2u);
  font.reset();
  EXPECT_EQ(r.live_fonts, 0);
}

}  // namespace
