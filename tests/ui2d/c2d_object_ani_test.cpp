// C2DObjectAni: slot durations counted inclusively, skipped slots, the end
// without loop, wrong indexes, the empty and all-zero tables, textures.
#include <gtest/gtest.h>

#include <vector>

#include "ui2d/c2d_object_ani.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

class AniTest : public Ui2dTest {
 protected:
  static void Setup(C2DObjectAni& a, const std::vector<int>& durations, bool loop) {
    a.SetFrameCount(static_cast<int>(durations.size()));
    for (size_t i = 0; i < durations.size(); ++i) ASSERT_EQ(a.SetAniFrame(static_cast<int>(i), durations[i]), 1);
    a.loop = loop;
    a.running = 1;
    a.SetFrame(0);
  }
  // The slot shown after each of `calls` Advance calls.
  static std::vector<int> Run(C2DObjectAni& a, int calls) {
    std::vector<int> out;
    for (int i = 0; i < calls; ++i) {
      EXPECT_EQ(a.Advance(), 1);
      out.push_back(a.current_frame);
    }
    return out;
  }
  // Runs of equal slots: {slot, calls}.
  static std::vector<std::pair<int, int>> Runs(const std::vector<int>& shown) {
    std::vector<std::pair<int, int>> out;
    for (int s : shown) {
      if (out.empty() || out.back().first != s) out.push_back({s, 0});
      ++out.back().second;
    }
    return out;
  }
};

TEST_F(AniTest, DurationsCountTheCallThatEnteredTheSlot) {
  C2DObjectAni a;
  Setup(a, {30, 15}, true);
  const auto runs = Runs(Run(a, 30 + 16 + 31 + 5));
  // The first run lacks its entry (SetFrame entered it before any call).
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0], (std::pair<int, int>{0, 30}));
  EXPECT_EQ(runs[1], (std::pair<int, int>{1, 16}));
  EXPECT_EQ(runs[2], (std::pair<int, int>{0, 31}));
  EXPECT_EQ(runs[3].first, 1);
}

TEST_F(AniTest, ZeroSlotsAreSkippedAndTheEndDependsOnLoop) {
  struct Case {
    bool loop;
    std::vector<int> slots;  // the slots visited in order
  };
  for (const Case& c : {Case{true, {0, 2, 0, 2}}, Case{false, {0, 2, 4}}}) {
    SCOPED_TRACE(c.loop);
    C2DObjectAni a;
    Setup(a, {15, 0, 30, 0, 0}, c.loop);
    std::vector<int> visited;
    for (const auto& r : Runs(Run(a, 16 + 31 + 16 + 5))) visited.push_back(r.first);
    EXPECT_EQ(visited, c.slots);
  }
  C2DObjectAni a;
  Setup(a, {15, 0, 30, 0, 0}, false);
  Run(a, 200);
  EXPECT_EQ(a.current_frame, 4);  // and stays
}

TEST_F(AniTest, WrongIndexesEmptyAndAllZeroTables) {
  C2DObjectAni a;
  Setup(a, {3, 3, 3, 3, 3}, true);
  EXPECT_EQ(a.SetAniFrame(5, 10), 0);
  EXPECT_TRUE(Alerted("C2DObjectAni::SetAniFrame/指定した番号が間違っています。"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.durations[i], 3);
  C2DObjectAni zero;
  Setup(zero, {0, 0, 0}, true);
  Run(zero, 10);  // returns: the search gives up after one round
  C2DObjectAni none;
  none.running = 1;
  none.loop = 1;
  EXPECT_EQ(none.Advance(), 1);
  EXPECT_EQ(none.Draw(), 1);
}

TEST_F(AniTest, SlotsHaveTheirOwnTexturesAndAreReleased) {
  testsupport::WriteBmpImage("a.bmp", 8, 8);
  testsupport::WriteBmpImage("b.bmp", 16, 4);
  const size_t live = Gpu().LiveTextures();
  C2DObjectAni a;
  Setup(a, {1, 1}, true);
  ASSERT_EQ(a.LoadImageFile("a.bmp", 0), 1);
  ASSERT_EQ(a.LoadImageFile("b.bmp", 1), 1);
  EXPECT_EQ(a.image_width, 16.0f);  // the last load's quad
  ASSERT_EQ(a.LoadImageFile("a.bmp", 1), 1);  // a reload replaces the slot's texture
  EXPECT_EQ(Gpu().LiveTextures(), live + 2);
  EXPECT_EQ(a.LoadImageFile("a.bmp", 2), 0);
  EXPECT_TRUE(Alerted("C2DObjectAni::LoadImageFile/指定した読み込むアニメーション番号が間違っています。"));
  EXPECT_EQ(a.LoadImageFile("a.bmp"), 0);
  EXPECT_TRUE(Alerted("C2DObjectAni::LoadImageFile/このメソッドは使用できません。"));
  ASSERT_EQ(a.Draw(), 1);
  a.Advance();
  a.Advance();
  ASSERT_EQ(a.Draw(), 1);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].texture, a.frame_textures[0]);
  EXPECT_EQ(quads[1].texture, a.frame_textures[1]);
  a.SetFrameCount(3);  // the old tables and their textures go
  EXPECT_EQ(Gpu().LiveTextures(), live);
  ASSERT_EQ(a.LoadImageFile("a.bmp", 2), 1);
  a.Release();
  EXPECT_EQ(Gpu().LiveTextures(), live);
  EXPECT_EQ(a.frame_count, 0);
}

}  // namespace
}  // namespace ui2dtest
