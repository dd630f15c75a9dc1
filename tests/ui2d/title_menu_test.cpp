// TitleMenuBase and TitleMenuStr: scroll targets and easing, the moves with
// and without wrap, sliding, cuts and fades at the band, the recycled text
// lines, marks, fixed selection and the empty menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_env.h"
#include "ui2d/title_menu.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::Headless;
using testsupport::WriteDdsImage;

class TitleMenuTest : public Ui2dTest {
 protected:
  void SetUp() override {
    Ui2dTest::SetUp();
    WriteDdsImage("model/title/sel_window.dds", 16, 44);
    WriteDdsImage("model/title/border_line.dds", 16, 2);
    WriteDdsImage("model/title/sign_clear.dds", 8, 8);
    WriteDdsImage("model/title/ta_new.dds", 8, 8);
    WriteDdsImage("item.dds", 100, 48);
  }
  // A shown menu of n image items, pitch h, 5 visible rows, centre at y 240.
  void MakeBase(TitleMenuBase& m, int n, int h) {
    ASSERT_EQ(m.LoadImages(), 1);
    m.SetRowHeight(h);
    m.SetMenuViewNum(5);
    m.SetMenuNum(n);
    items_.resize(static_cast<size_t>(n));
    for (auto& item : items_) {
      item = std::make_unique<C2DObject>();
      ASSERT_EQ(item->LoadImageFile("item.dds"), 1);
      ASSERT_EQ(m.Add(item.get()), 1);
    }
    m.SetPosition(100, 240);
    m.Show();
  }
  void MakeStrings(TitleMenuStr& m, int n, int view) {
    texts_.clear();
    for (int i = 0; i < n; ++i) texts_.push_back("S" + std::to_string(i));
    table_.clear();
    for (const auto& t : texts_) table_.push_back(t.c_str());
    ASSERT_EQ(m.LoadImages(), 1);
    m.SetRowHeight(48);
    m.SetStrings(table_.data(), n, view, 0);
    m.SetCentreOffset(120, 120);
    m.SetPosition(60, 240);
    m.Show();
  }
  static float TopY(const C2DObject& o) { return o.vertices[0].y * 10.0f; }
  static int TopAlpha(const C2DObject& o) { return static_cast<int>(o.vertices[0].color >> 24); }
  static int BottomAlpha(const C2DObject& o) { return static_cast<int>(o.vertices[3].color >> 24); }

  std::vector<std::unique_ptr<C2DObject>> items_;
  std::vector<std::string> texts_;
  std::vector<const char*> table_;
};

TEST_F(TitleMenuTest, ScrollTargetAndEasedArrival) {
  TitleMenuBase m;
  MakeBase(m, 5, 48);
  m.SetSelection(2);
  EXPECT_EQ(m.scroll_target, 120.0f);
  EXPECT_EQ(m.scroll, 120.0f);
  EXPECT_NEAR(TopY(*items_[2]), 264.0f, 1e-3);  // centred: from y + h/2 down to y - h/2
  ASSERT_EQ(m.StepDown(), 1);
  EXPECT_EQ(m.scroll_target, 72.0f);
  int frames = 0;
  while (m.scroll != 72.0f && frames < 100) {
    m.Scroll();
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(m.scroll, 115.0f);  // 5 px at most
    }
  }
  EXPECT_EQ(frames, 17);
  EXPECT_EQ(m.window.vertices[0].y * 10, 262.0f);  // 22 px above the centre line
  m.Hide();
  EXPECT_EQ(g_task.entry_count, 0);
  EXPECT_EQ(items_[0]->vertices[0].color, 0xFFFFFFFFu);  // alpha back to 255
}

TEST_F(TitleMenuTest, StepUpWaitsWhileTheScrollLags) {
  TitleMenuBase m;
  MakeBase(m, 5, 48);
  m.SetSelection(4);
  ASSERT_EQ(m.MoveUp(2), 1);  // target 120, 96 px behind
  int refused = 0;
  while (m.StepUp() == 0) {
    EXPECT_GT(m.scroll_target - m.scroll, 50.0f);
    m.Scroll();
    ASSERT_LT(++refused, 50);
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(m.selection, 1);
}

TEST_F(TitleMenuTest, WrapKeepsScrollingTheSameWay) {
  TitleMenuBase m;
  MakeBase(m, 5, 48);
  m.wrap = 1;
  m.SetSelection(4);
  ASSERT_EQ(m.StepDown(), 1);
  EXPECT_EQ(m.selection, 0);
  EXPECT_EQ(m.scroll, 24.0f + 240.0f);
  EXPECT_EQ(m.scroll_target, 216.0f);
  const float before = m.scroll;
  m.Scroll();
  EXPECT_LT(m.scroll, before);  // still downward, as from 3 to 4
  m.Hide();  // its items go with the next menu's
  TitleMenuBase u;
  MakeBase(u, 5, 48);
  u.SetSelection(4);
  EXPECT_EQ(u.StepDown(), 0);
  EXPECT_EQ(u.selection, 4);
  EXPECT_EQ(u.scroll, 24.0f);
  EXPECT_EQ(u.scroll_target, 24.0f);
  EXPECT_EQ(u.MoveDown(3), 0);  // to the end, 0 for the caller's sound
  EXPECT_EQ(u.selection, 4);
  EXPECT_EQ(u.MoveUp(9), 0);
  EXPECT_EQ(u.selection, 0);
  u.wrap = 1;
  EXPECT_EQ(u.MoveUp(7), 1);
  EXPECT_EQ(u.selection, 3);
}

TEST_F(TitleMenuTest, SlideWrapsXAndRowsFadeAtTheBand) {
  TitleMenuBase m;
  MakeBase(m, 5, 40);
  m.SetPosition(900, 240);
  m.SetSelection(2);
  EXPECT_NEAR(items_[0]->vertices[0].x * 10, -60.0f, 1e-3);
  // The centred row is opaque; the row whose top is the band's top edge
  // (y + 100) is transparent there.
  EXPECT_EQ(TopAlpha(*items_[2]), 255);
  EXPECT_EQ(BottomAlpha(*items_[2]), 255);
  EXPECT_NEAR(TopY(*items_[0]), 340.0f, 1e-3);
  EXPECT_EQ(TopAlpha(*items_[0]), 0);
  EXPECT_GT(BottomAlpha(*items_[0]), 0);
  m.slide_target = 100;
  m.Scroll();
  EXPECT_EQ(m.x, 850.0f);  // 50 px per frame at most
  // Rows are cut at the band: with the band 150..330 and item 1 selected,
  // item 3's row (180 down to 140) loses its bottom 10 px.
  m.SetCentreOffset(90, 90);
  m.SetSelection(1);
  const C2DObject& row = *items_[3];
  EXPECT_NEAR(TopY(row), 180.0f, 1e-3);
  EXPECT_NEAR(row.GetLeftHeight(), 38.0f, 1e-3);
  EXPECT_NEAR(row.vertices[3].v, 38.0f / 48.0f, 1e-5);
  EXPECT_EQ(BottomAlpha(row), 0);  // its bottom edge lies below the band
}

TEST_F(TitleMenuTest, EmptyMenusNeitherHangNorCrash) {
  TitleMenuBase m;
  MakeBase(m, 0, 48);
  m.wrap = 1;
  EXPECT_EQ(m.MoveUp(1), 0);
  EXPECT_EQ(m.MoveDown(3), 0);
  EXPECT_EQ(m.StepUp(), 0);
  EXPECT_EQ(m.StepDown(), 0);
  EXPECT_EQ(m.GetSelectedItem(), nullptr);
  EXPECT_EQ(m.Scroll(), 1);
  TitleMenuStr s;
  MakeStrings(s, 0, 5);
  s.wrap = 1;
  EXPECT_EQ(s.MoveUp(1), 0);
  EXPECT_EQ(s.StepDown(), 0);
  EXPECT_EQ(s.GetSelectedItem(), nullptr);
  EXPECT_EQ(s.Scroll(), 1);
  EXPECT_EQ(TitleMenuStr::WrapIndex(5, 0), 0);
  EXPECT_EQ(TitleMenuStr::WrapIndex(-1, 6), 5);
  EXPECT_EQ(TitleMenuStr::WrapIndex(-13, 6), 5);
}

TEST_F(TitleMenuTest, HundredStringsUseSixLinesAndOneRenderPerRow) {
  TitleMenuStr m;
  MakeStrings(m, 100, 5);
  EXPECT_EQ(m.line_count, 6);
  EXPECT_EQ(g_task.entry_count, 1 + 6 + 6);  // window, lines, marks
  EXPECT_EQ(m.lines[0].box_width, 960.0f);
  EXPECT_EQ(m.lines[0].image_width, 520.0f);  // shown at 520 x 32
  EXPECT_EQ(m.lines[0].draw_key, 100.0f);
  EXPECT_EQ(m.lines[0].shadow_on, 1);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(m.StepDown(), 1);
    for (int f = 0; f < 20; ++f) m.Scroll();
  }
  std::vector<int> renders;
  for (int row = 0; row < 20; ++row) {
    const int before = Headless().text.rasterize_calls;
    ASSERT_EQ(m.StepDown(), 1);
    for (int f = 0; f < 20; ++f) m.Scroll();
    renders.push_back(Headless().text.rasterize_calls - before);
  }
  EXPECT_EQ(renders, std::vector<int>(20, 1));
  auto* line = static_cast<StringObject*>(m.GetSelectedItem());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line->text), "S30");
  EXPECT_NEAR(line->vertices[0].y * 10, 264.0f, 1e-3);
}

TEST_F(TitleMenuTest, ShortUnwrappedListSelectsTheRightLine) {
  TitleMenuStr m;
  MakeStrings(m, 3, 5);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    for (int f = 0; f < 30; ++f) m.Scroll();
    auto* line = static_cast<StringObject*>(m.GetSelectedItem());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line->text), table_[static_cast<size_t>(s)]);
    EXPECT_NEAR(line->vertices[0].y * 10, 264.0f, 1e-3);
    m.StepDown();
  }
}

TEST_F(TitleMenuTest, MarksSitBesideMarkedStrings) {
  TitleMenuStr m;
  MakeStrings(m, 10, 5);
  m.Hide();
  m.SetNewStar();
  EXPECT_EQ(m.mark_dx, -50);
  m.SetCheckStar();
  m.SetMark(1, 1);
  m.Show();
  // String 1's row has its top at 264 - 48 = 216.
  int placed = 0;
  for (int i = 0; i < m.line_count; ++i) {
    const C2DObject& mark = m.marks[i];
    if (mark.position_x * 10 < -99.0f) continue;
    ++placed;
    EXPECT_EQ(mark.texture, m.clear_sign.texture);
    EXPECT_NEAR(mark.position_x * 10, 60.0f - 45.0f, 1e-3);
    EXPECT_NEAR(mark.position_y * 10, 216.0f + 24.0f - 10.0f, 1e-3);
  }
  EXPECT_EQ(placed, 1);
}

TEST_F(TitleMenuTest, FixedSelectionShowsTheLinesThereAre) {
  TitleMenuStr m;
  MakeStrings(m, 8, 3);  // 4 lines for 8 strings
  m.wrap = 1;
  m.SetSelKotei(true);
  EXPECT_EQ(m.fixed, 1);
  EXPECT_EQ(m.wrap, 0);
  m.Layout();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(m.lines[i].text), table_[static_cast<size_t>(i)]);
    EXPECT_NEAR(m.lines[i].position_y * 10, 240.0f - 48.0f * i, 1e-3);
  }
  m.MoveDown(2);
  EXPECT_EQ(m.GetSelectedItem(), &m.lines[2]);
  EXPECT_NEAR(m.window.vertices[0].y * 10, 240 + 22 - 8 * 48 + m.scroll, 1e-3);
}

}  // namespace
}  // namespace ui2dtest
