// FrameWindow: the layout of bars, fills and children, the colour sets, the
// glide, and where the window stands in the draw order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/task_recorders.h"
#include "ui2d/frame_window.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::WriteDdsImage;

// Writes the two bar and two fill images that FrameWindow::Load reads, in both colour sets, and
// one picture for children. The box helpers turn corners back into pixels, so expected layouts can
// be written in the units the window's setters take.
class FrameWindowTest : public Ui2dTest {
 protected:
  void SetUp() override {
    Ui2dTest::SetUp();
    WriteDdsImage("model/window/waku.dds", 4, 2);
    WriteDdsImage("model/window/waku_red.dds", 4, 2);
    WriteDdsImage("model/window/naibu.dds", 4, 4);
    WriteDdsImage("model/window/naibu_red.dds", 4, 4);
    WriteDdsImage("child.dds", 8, 8);
  }
  // Top-left corner and size in pixels.
  struct Box {
    float x, y, w, h;
  };
  // Corners are in layout units and need the factor of ten; the edge getters already answer in
  // pixels.
  static Box BoxOf(const C2DObject& o) {
    return {o.vertices[0].x * 10, o.vertices[0].y * 10, o.GetTopWidth(), o.GetLeftHeight()};
  }
  static void ExpectBox(const C2DObject& o, Box want) {
    const Box b = BoxOf(o);
    EXPECT_NEAR(b.x, want.x, 1e-3);
    EXPECT_NEAR(b.y, want.y, 1e-3);
    EXPECT_NEAR(b.w, want.w, 1e-3);
    EXPECT_NEAR(b.h, want.h, 1e-3);
  }
};

TEST_F(FrameWindowTest, LayoutOncePerChildCapacity) {
  FrameWindow w;
  ASSERT_EQ(w.Load(2), 1);
  EXPECT_EQ(w.bars[1].texture, w.bars[0].texture);  // copies share the loaded bar
  EXPECT_EQ(w.bars[0].draw_key, 250.0f);
  EXPECT_EQ(w.fill.draw_key, 249.0f);
  // Size and position are given before the children, because the layout waits for the last
  // expected child.
  w.SetSize(300, 100);
  w.SetPosition(170, 400);
  C2DObject a, b, extra;
  for (C2DObject* o : {&a, &b, &extra}) ASSERT_EQ(o->LoadImageFile("child.dds"), 1);
  w.AddChild(&a, 10, 20);
  // The bar already has its length but still stands at the origin: the position reaches it only
  // with the layout.
  ExpectBox(w.bars[0], {0, 0, 300, 2});  // one child of two: nothing laid out yet
  w.AddChild(&b, 30, 40);
  ExpectBox(w.bars[0], {170, 400, 300, 2});   // top
  // Bars are 2 pixels thick and lie inside the window's box. The bottom one has its top at 400 -
  // 100 + 2 = 302, and the right one starts at 170 + 300 - 2 = 468.
  ExpectBox(w.bars[1], {170, 302, 300, 2});   // bottom
  ExpectBox(w.bars[2], {468, 400, 2, 100});   // right
  ExpectBox(w.bars[3], {170, 400, 2, 100});   // left
  // The fill is inset by one bar on each side: 170 + 2, 400 - 2, 300 - 4 and 100 - 4.
  ExpectBox(w.fill, {172, 398, 296, 96});
  // The colour set not in use is sized as well but parked at (-100, -100).
  ExpectBox(w.red_bars[0], {-100, -100, 300, 2});
  ExpectBox(w.red_fill, {-100, -100, 296, 96});
  // A child's offset runs right and down from the window's top-left corner: 170 + 10 and 400 - 20.
  ExpectBox(a, {180, 380, 8, 8});
  ExpectBox(b, {200, 360, 8, 8});
  EXPECT_EQ(a.draw_key, 251.0f);
  w.AddChild(&extra, 0, 0);  // beyond the capacity: ignored
  EXPECT_EQ(w.child_count, 2);
  w.SetChildOffset(7, 1, 1);  // not there: ignored
  w.SetChildOffset(1, 0, 0);
  // The flag takes effect in the Update below, where the two colour sets change places.
  w.red = 1;
  w.Update();
  ExpectBox(w.red_bars[0], {170, 400, 300, 2});
  ExpectBox(w.red_fill, {172, 398, 296, 96});
  ExpectBox(w.bars[0], {-100, -100, 300, 2});
  ExpectBox(w.fill, {-100, -100, 296, 96});
  ExpectBox(b, {170, 400, 8, 8});
  w.Release();
  EXPECT_EQ(w.child_capacity, 0);
  EXPECT_EQ(w.children, nullptr);
}

TEST_F(FrameWindowTest, GlideRestsHalfAPixelShortAndSnapsFromClose) {
  FrameWindow w;
  ASSERT_EQ(w.Load(0), 1);
  w.SetSize(100, 50);
  w.SetPosition(0, -150);
  w.GlideTo(0, 150);
  w.Update();
  // The first step covers 15 of the 300 pixels.
  EXPECT_FLOAT_EQ(w.y, -135.0f);
  for (int i = 0; i < 500; ++i) w.Update();
  EXPECT_GT(150.0f - w.y, 0.5f);
  EXPECT_LT(150.0f - w.y, 0.6f);
  // Stopped more than half a pixel short, the glide still counts as running. Below, 0.4 pixels is
  // close enough to snap, and that clears the flag.
  EXPECT_EQ(w.gliding, 1);
  EXPECT_NEAR(w.bars[0].vertices[0].y * 10, w.y, 1e-3);  // laid out where it is
  w.SetPosition(0, 149.6f);
  w.GlideTo(0, 150);
  w.Update();
  EXPECT_EQ(w.y, 150.0f);
  EXPECT_EQ(w.gliding, 0);
}

TEST_F(FrameWindowTest, StandsOverOrdinaryObjectsAndTheHud) {
  FrameWindow w;
  ASSERT_EQ(w.Load(1), 1);
  w.SetSize(100, 50);
  C2DObject child, below;
  ASSERT_EQ(child.LoadImageFile("child.dds"), 1);
  ASSERT_EQ(below.LoadImageFile("child.dds"), 1);
  // Below the window's own keys, which start at 249 for the fills, so this object has to be drawn
  // first.
  below.SetZ(150);
  ASSERT_EQ(g_task.SetTask(&below), 1);
  w.AddChild(&child, 5, 5);
  w.SetPosition(10, 200);
  w.Show();
  EXPECT_EQ(w.shown, 1);
  testsupport::CallLog log;
  testsupport::RecordingHud hud(&log, 7.0f);
  g_task.SetStatesPanel(&hud);
  g_task.SetMode(0);
  ASSERT_EQ(g_task.Draw2D(), 1);
  // Kinds in draw order: 'o' the key-150 object, 'h' the display, 'f'
  // fills, 'b' bars, 'c' the child.
  std::string order;
  for (const auto& d : Gpu().draws) {
    // Sorted out first, so the display's points are never read as a Vertex2D.
    if (d.prim == plat::Prim::Points) { order += 'h'; continue; }
    Vertex2D v0;
    std::memcpy(&v0, d.vertices.data(), sizeof v0);
    // Fills and bars are told by texture. The child and the ordinary object come from the same
    // image file, so the child is told by its x instead: 10 + 5 pixels, or 1.5 units.
    if (d.texture == w.fill.texture || d.texture == w.red_fill.texture) order += 'f';
    else if (d.texture == w.bars[0].texture || d.texture == w.red_bars[0].texture) order += 'b';
    else if (std::fabs(v0.x - 1.5f) < 1e-4) order += 'c';
    else order += 'o';
  }
  // Both colour sets are drawn, the parked one too: two fills and eight bars.
  EXPECT_EQ(order, "ohffbbbbbbbbc");
  w.Hide();
  EXPECT_EQ(g_task.entry_count, 1);
  testsupport::Headless().dialogs.Reset();
  w.Hide();  // twice: nothing to remove, nothing reported
  EXPECT_TRUE(Alerts().empty());
  // The display is a local of this test, so the manager must let go of it before it is destroyed.
  g_task.SetStatesPanel(nullptr);
}

TEST_F(FrameWindowTest, FailedLoadReports) {
  // Only one of the images from SetUp is taken away, so the message must name exactly that one.
  std::remove("model/window/naibu_red.dds");
  FrameWindow w;
  EXPECT_EQ(w.Load(2), 0);
  EXPECT_TRUE(Alerted("model/window/naibu_red.ddsが見つかりません。"));
}

}  // namespace
}  // namespace ui2dtest
