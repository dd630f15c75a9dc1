// C2DObjectMotion and C2DObjectLetterbox: the motion's translation in
// layout units, leaving the task manager when it ends, the trail, copies,
// fades, and the letterbox bands and overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/ani_data.h"
#include "support/ani_writer.h"
#include "ui2d/c2d_object_motion.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::AniBuilder;
using testsupport::WriteFile;

class MotionTest : public Ui2dTest {
 protected:
  void SetUp() override {
    Ui2dTest::SetUp();
    testsupport::WriteBmpImage("pic.bmp", 20, 10);
    // x translation of one unit (10 px) per frame over frames 0..10.
    WriteFile("move.ani", AniBuilder(1).Frames(0, 10).Keys(0, testsupport::kTx, {{0, 1, 0.0}, {10, 1, 10.0}}).Bytes());
    ASSERT_EQ(ani_.Load("move.ani", 0), 1);
  }
  void TearDown() override {
    ani_.Release();
    Ui2dTest::TearDown();
  }
  static std::vector<float> DrawnX() {
    std::vector<float> xs;
    for (const Quad& q : Quads()) xs.push_back(q.v[0].x);
    return xs;
  }
  // Vertex alpha of corner 0 after each of n updates.
  static std::vector<int> Alphas(C2DObjectMotion& m, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      m.Update();
      out.push_back(static_cast<int>(m.vertices[0].color >> 24));
    }
    return out;
  }

  CAniData ani_;
};

TEST_F(MotionTest, TranslationMovesTheQuadInLayoutUnits) {
  C2DObjectMotion m;
  ASSERT_EQ(m.LoadImageFile("pic.bmp"), 1);
  m.SetPosition(100, 200);
  ASSERT_EQ(m.SetMotion(&ani_), 1);
  std::vector<float> xs;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(m.Update(), 1);
    xs.push_back(m.vertices[0].x);
    EXPECT_FLOAT_EQ(m.vertices[1].x - m.vertices[0].x, 2.0f);  // keeps its draw size
    EXPECT_FLOAT_EQ(m.vertices[0].y, 20.0f);
  }
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 1.0f, 1e-4) << i;
  EXPECT_NEAR(xs.back() - 10.0f, m.part.world.m[3][0], 1e-4);  // the translation about the box
  EXPECT_FALSE(m.IsMotionFinished());
}

TEST_F(MotionTest, RemoveFlagLeavesTheTaskManagerOnTheFinishingFrame) {
  C2DObjectMotion m;
  ASSERT_EQ(m.LoadImageFile("pic.bmp"), 1);
  ASSERT_EQ(m.SetMotion(&ani_), 1);
  m.remove_when_finished = 1;
  ASSERT_EQ(g_task.SetTask(&m), 1);
  int frames = 0;
  while (m.registered && frames < 50) {
    ASSERT_EQ(g_task.Update2D(), 1);
    ++frames;
    EXPECT_EQ(m.registered == 0, m.IsMotionFinished()) << frames;
  }
  EXPECT_EQ(m.registered, 0);
  EXPECT_EQ(g_task.entry_count, 0);
  ClearLog();
  ASSERT_EQ(g_task.Draw2D(), 1);
  EXPECT_TRUE(Quads().empty());
}

TEST_F(MotionTest, TrailDrawsOlderImagesThenTheCurrentAndEnds) {
  WriteFile("long.ani", AniBuilder(1).Frames(0, 20).Keys(0, testsupport::kTx, {{0, 1, 0.0}, {20, 1, 20.0}}).Bytes());
  CAniData long_ani;
  ASSERT_EQ(long_ani.Load("long.ani", 0), 1);
  C2DObjectMotion m;
  ASSERT_EQ(m.LoadImageFile("pic.bmp"), 1);
  ASSERT_EQ(m.SetMotion(&long_ani), 1);
  m.SetTrail(4, 2);
  std::vector<float> x_at;  // corner 0 after each update
  for (int i = 0; i < 12; ++i) {
    m.Update();
    x_at.push_back(m.vertices[0].x);
  }
  ClearLog();
  ASSERT_EQ(m.Draw(), 1);
  const float now = x_at.back();
  const size_t last = x_at.size() - 1;
  EXPECT_EQ(DrawnX(), (std::vector<float>{now, x_at[last - 6], x_at[last - 4], x_at[last - 2], now}));
  // After the motion ends the trail goes on for n x k = 8 frames.
  int updates = 0;
  while (!m.IsMotionFinished() && updates < 100) {
    m.Update();
    ++updates;
  }
  int after = 0;  // updates after the finishing one that still keep the trail
  for (int i = 0; i < 20; ++i) {
    m.Update();
    if (m.trail_on) ++after;
  }
  EXPECT_EQ(after, 8);
  ClearLog();
  ASSERT_EQ(m.Draw(), 1);
  EXPECT_EQ(Quads().size(), 1u);
  long_ani.Release();
}

TEST_F(MotionTest, TrailWithoutRecordsStaysOff) {
  C2DObjectMotion m;
  m.EnableTrail(true);  // before SetTrail
  EXPECT_EQ(m.trail_on, 0);
  m.SetTrail(0, 2);
  EXPECT_EQ(m.trail_on, 0);
  m.EnableTrail(true);
  EXPECT_EQ(m.trail_on, 0);
  EXPECT_EQ(m.Update(), 1);
  EXPECT_EQ(m.Draw(), 1);
}

TEST_F(MotionTest, CopyOfAMotionlessObjectDrawsAndStaysStill) {
  C2DObjectMotion a;
  ASSERT_EQ(a.LoadImageFile("pic.bmp"), 1);
  a.SetPosition(50, 60);
  C2DObjectMotion b;
  b.CopyFrom(a);
  EXPECT_EQ(b.motion_on, 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(b.Update(), 1);
  EXPECT_FLOAT_EQ(b.vertices[0].x, 5.0f);
  ASSERT_EQ(b.Draw(), 1);
  ASSERT_EQ(Quads().size(), 1u);
  EXPECT_EQ(Quads()[0].texture, a.texture);
  // A copy of a moving one with a trail plays the motion with records of its own.
  a.SetMotion(&ani_);
  a.SetTrail(2, 2);
  C2DObjectMotion c;
  c.CopyFrom(a);
  EXPECT_EQ(c.motion_on, 1);
  EXPECT_EQ(c.trail_on, 1);
  EXPECT_NE(c.trail, a.trail);
  c.Update();  // frame 0 of the motion
  c.Update();
  EXPECT_GT(c.vertices[0].x, 5.0f);
}

TEST_F(MotionTest, Fades) {
  C2DObjectMotion m;
  m.SetFade(true, true, true, 5);
  const auto cycle = Alphas(m, 300);
  EXPECT_EQ(*std::min_element(cycle.begin(), cycle.end()), 0);
  EXPECT_EQ(*std::max_element(cycle.begin(), cycle.end()), 255);
  EXPECT_EQ(cycle[0], 255);
  EXPECT_EQ(cycle[51], 0);   // 255 down to 0 by fives
  EXPECT_EQ(cycle[102], 255);
  C2DObjectMotion in;
  in.alpha = 0;
  in.SetFade(true, false, false, 5);
  const auto up = Alphas(in, 80);
  EXPECT_EQ(up[50], 255);
  EXPECT_EQ(up.back(), 255);  // stops there
  EXPECT_EQ(in.alpha, 255.0f);
  // -60..380: a while at full and at zero in every cycle.
  C2DObjectMotion rest;
  rest.fade_min = -60;
  rest.fade_max = 380;
  rest.alpha = 0;
  rest.SetFade(true, true, true, 5);
  const auto a = Alphas(rest, 88 + 176);  // up to the top, then one whole cycle
  std::vector<int> cycle2(a.begin() + 88, a.end());
  const auto full = std::count(cycle2.begin(), cycle2.end(), 255);
  const auto zero = std::count(cycle2.begin(), cycle2.end(), 0);
  EXPECT_NEAR(full, 50, 2);
  EXPECT_NEAR(zero, 24, 2);
  EXPECT_LT(rest.alpha, 381.0f);
}

TEST_F(MotionTest, LetterboxBandsAboveAndBelow) {
  testsupport::WriteBmpImage("wide.bmp", 640, 360);
  C2DObjectLetterbox lb;
  ASSERT_EQ(lb.LoadImageFile("wide.bmp"), 1);
  EXPECT_FLOAT_EQ(lb.vertices[0].x, 0.0f);
  EXPECT_FLOAT_EQ(lb.vertices[0].y, 42.0f);
  lb.SetSides(3);
  ASSERT_EQ(lb.Draw(), 1);
  const auto& draws = Gpu().draws;
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].texture, lb.texture);
  const auto quads = Quads();
  for (int b = 1; b <= 2; ++b) {
    EXPECT_EQ(draws[static_cast<size_t>(b)].texture, 0u);  // untextured
    for (const auto& v : quads[static_cast<size_t>(b)].v) EXPECT_EQ(v.color, 0xFF000000u);
  }
  // Top band: from the picture's top (42) up; 60 px of it on the screen.
  EXPECT_EQ(quads[1].v[0].y, 100.0f);
  EXPECT_EQ(quads[1].v[2].y, 42.0f);
  EXPECT_EQ(quads[1].v[0].x, -100.0f);
  EXPECT_EQ(quads[1].v[1].x, 100.0f);
  // Bottom band: from the picture's bottom (6) down.
  EXPECT_FLOAT_EQ(quads[2].v[0].y, 6.0f);
  EXPECT_EQ(quads[2].v[2].y, -100.0f);
  FailNext(GpuOp::DrawUser);
  lb.SetSides(8);
  ASSERT_EQ(lb.Draw(), 0);
  EXPECT_TRUE(Alerted("DrawPrimitiveUPに失敗"));
}

TEST_F(MotionTest, LetterboxClearsTheOverlayWhenItsMotionEnds) {
  C2DObjectLetterbox lb;
  ASSERT_EQ(lb.LoadImageFile("pic.bmp"), 1);
  ASSERT_EQ(lb.SetMotion(&ani_), 1);
  lb.clear_overlay_when_finished = 1;
  g_task.SetOverlay(&lb);
  int frames = 0;
  while (g_task.overlay != nullptr && frames < 50) {
    ASSERT_EQ(lb.Update(), 1);
    ++frames;
  }
  EXPECT_TRUE(lb.IsMotionFinished());
  EXPECT_EQ(g_task.overlay, nullptr);
  lb.Release();
  EXPECT_EQ(lb.sides, 255);
}

}  // namespace
}  // namespace ui2dtest
