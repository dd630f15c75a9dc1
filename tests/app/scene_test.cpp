// Scenes: frame pacing on the scripted clock, frame skipping, the frame-rate
// count, scene changes and the release at exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene.h"
#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Headless;

// Runs Scene against the headless platform, whose clock, sleeps and GPU calls the tests script and
// count. SceneTest gives each test fresh globals, a device and an initialised scene, and checks
// pacing, drawing, device recovery and frame skipping through Run. SceneChangeTest adds fake
// scenes that append a tag and a letter to g_calls, so the order of starts and releases can be
// compared as one string.
class SceneTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_settings = GameSettings{};
    g_d3d = D3DState{};
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    scene.Init();
  }
  void TearDown() override {
    // The device is released before g_d3d is overwritten, while the state still refers to it.
    ReleaseD3D();
    g_d3d = D3DState{};
    TempDirTest::TearDown();
  }
  plat::headless::HeadlessSystem& clock() { return Headless().system; }
  plat::headless::HeadlessGpu& gpu() { return Headless().gpu; }
  Scene scene;
};

// The reference ticks run 1000, 1017, 1034, 1051, 1068, 1108, 1125. Sleeping advances the scripted
// clock, which is why a step with no work sleeps the full 17 ms.
TEST_F(SceneTest, FramePacing) {
  struct Step { uint32_t work_ms; uint32_t sleep; };  // 0: no sleep expected
  const Step steps[] = {
      {0, 0},    // the first frame finds a reference of 0 and takes the current time
      {5, 12},   // a short frame sleeps the rest of 17 ms
      {0, 17},
      {16, 1},
      {17, 0},   // 17 ms or more: no sleep, the reference restarts at the end
      {40, 0},
      {5, 12},   // measured from the end of the long frame
  };
  clock().now_ms = 1000;
  uint32_t reference = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.work_ms);
    clock().Advance(s.work_ms);
    clock().sleeps.clear();
    const uint32_t before = clock().now_ms;
    ASSERT_EQ(scene.Run(), 1);
    if (s.sleep) {
      ASSERT_EQ(clock().sleeps, std::vector<uint32_t>{s.sleep});
      // After a sleep the reference lies exactly one 17 ms frame on; in a long frame it is the
      // clock itself, so lost time is not caught up.
      EXPECT_EQ(scene.last_frame_tick, reference + 17);
    } else {
      EXPECT_TRUE(clock().sleeps.empty());
      EXPECT_EQ(scene.last_frame_tick, before);
    }
    reference = scene.last_frame_tick;
  }
}

TEST_F(SceneTest, DrawnFrameClearsDrawsAndPresents) {
  const size_t clears = gpu().clears.size();
  const int begins = gpu().begin_frames, ends = gpu().end_frames, presents = gpu().presents;
  ASSERT_EQ(scene.Run(), 1);
  EXPECT_EQ(gpu().clears.size(), clears + 1);
  EXPECT_EQ(gpu().begin_frames, begins + 1);
  EXPECT_EQ(gpu().end_frames, ends + 1);
  EXPECT_EQ(gpu().presents, presents + 1);
  // RenderOnce draws the same frame without presenting or pacing.
  clock().sleeps.clear();
  EXPECT_EQ(scene.RenderOnce(), 1);
  EXPECT_EQ(gpu().end_frames, ends + 2);
  EXPECT_EQ(gpu().presents, presents + 1);
  EXPECT_TRUE(clock().sleeps.empty());
}

TEST_F(SceneTest, FailedPresentResetsTheDeviceOnceAndGoesOn) {
  using plat::headless::GpuOp;
  // Count + 1 picks the next Present, the one inside the following Run; later ones succeed.
  gpu().FailCall(GpuOp::Present, gpu().Count(GpuOp::Present) + 1, plat::Status::DeviceLost);
  const int recovers = gpu().recovers;
  EXPECT_EQ(scene.Run(), 1);
  EXPECT_EQ(gpu().recovers, recovers + 1);
  EXPECT_EQ(scene.Run(), 1);  // the next frame draws as usual
  EXPECT_EQ(gpu().recovers, recovers + 1);
  EXPECT_TRUE(Headless().dialogs.Shown().empty());  // no message
}

// Unsigned subtraction gives 2 - 0xFFFFFFFA = 8 ms, so 9 ms remain. The new reference wraps as
// well: 0xFFFFFFFA + 17 = 0x0000000B.
TEST_F(SceneTest, FramePacingAcrossTheClockWrap) {
  scene.last_frame_tick = 0xFFFFFFFAu;
  clock().now_ms = 0x00000002u;  // 8 ms later, past the wrap
  scene.Run();
  EXPECT_EQ(clock().sleeps, std::vector<uint32_t>{9});
  EXPECT_EQ(scene.last_frame_tick, 0x0000000Bu);
}

TEST_F(SceneTest, NoFrameWaitNeverSleeps) {
  g_settings.frame_wait = 0;
  for (int i = 0; i < 5; ++i) {
    clock().Advance(1);
    scene.Run();
  }
  EXPECT_TRUE(clock().sleeps.empty());
  // Without the wait, Run leaves the pacing reference at its initial 0 too.
  EXPECT_EQ(scene.last_frame_tick, 0u);
}

TEST_F(SceneTest, FramesPerSecondCountsRunsOfTheLastSecond) {
  clock().now_ms = 5000;
  scene.Run();  // the first frame closes the period that began at 0
  EXPECT_EQ(scene.frames_per_second, 1);
  // 58 frames make 986 ms, short of a second; the 59th reaches 1003 ms, closes the period and sets
  // the counter back to 0.
  for (int i = 0; i < 59; ++i) scene.Run();  // 17 ms each: 1003 ms
  EXPECT_EQ(scene.frames_per_second, 59);
  EXPECT_EQ(scene.frame_counter, 0);
}

TEST_F(SceneTest, FrameSkipDrawsOneFrameInNPlusOne) {
  struct Case { int setting; const char* drawn; };
  const Case cases[] = {{0, "DDDDDD"}, {1, "DUDUDU"}, {2, "DUUDUU"}, {-1, "DDDDDD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Init restarts the skip cycle, so every case begins with a drawn frame. A setting of -1
    // behaves like 0.
    scene.Init();
    scene.frame_skip = c.setting;
    std::string seen;
    for (int i = 0; i < 6; ++i) {
      const int presents = gpu().presents;
      ASSERT_EQ(scene.Run(), 1);
      // A skipped frame still returns 1 from Run, so the present count is what tells the two
      // apart.
      seen += gpu().presents > presents ? 'D' : 'U';
    }
    EXPECT_EQ(seen, c.drawn);
    EXPECT_EQ(gpu().begin_frames, gpu().end_frames);
  }
}

// Scenes that record what was called on them.
std::string g_calls;

class FakeScene : public Scene {
 public:
  FakeScene(char tag, int init_result = 1) : tag_(tag), init_result_(init_result) {}
  int Init() override {
    Scene::Init();
    g_calls += std::string(1, tag_) + "I";
    return init_result_;
  }
  int Release() override {
    g_calls += std::string(1, tag_) + "R";
    return 1;
  }
  char tag_;
  int init_result_;
};

// Adds e for re-entry and x for leaving, so the log separates leaving the stage (Sx) from
// releasing it for good (SR).
class FakeStage final : public FakeScene, public StageEntry {
 public:
  FakeStage() : FakeScene('S') {}
  int Reenter() override {
    g_calls += "Se";
    return 1;
  }
  void ReleaseStage() override { g_calls += "Sx"; }
};

class SceneChangeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_calls.clear();
    InstallSceneTable(&logo, &title, &stage, &stage, &ending);
    // The logo is made current directly, not through ChangeScene, so the logs begin with LR and
    // hold no LI.
    g_current_scene = &logo;
  }
  FakeScene logo{'L'}, title{'T'}, ending{'E'};
  FakeStage stage;
};

// Leaving the stage calls ReleaseStage, not Release, and the second entry calls Reenter in place
// of Init.
TEST_F(SceneChangeTest, StageIsStartedOnceAndReenteredAfterwards) {
  g_current_scene->ChangeScene(kSceneTitle);
  g_current_scene->ChangeScene(kSceneStage);
  EXPECT_EQ(g_stage_first_entry, 0);
  g_current_scene->ChangeScene(kSceneTitle);
  g_current_scene->ChangeScene(kSceneStage);
  g_current_scene->ChangeScene(kSceneEnding);
  EXPECT_EQ(g_calls, "LR" "TI" "TR" "SI" "Sx" "TI" "TR" "Se" "Sx" "EI");
  EXPECT_EQ(g_current_scene, &ending);
}

// A failed Init leaves g_stage_first_entry at 1, so the next entry runs Init again, not Reenter.
// Leaving the failed stage still calls ReleaseStage.
TEST_F(SceneChangeTest, FailedFirstStageStartIsTriedAgain) {
  stage.init_result_ = 0;
  EXPECT_EQ(g_current_scene->ChangeScene(kSceneStage), 0);
  EXPECT_EQ(g_current_scene, &stage);  // current all the same
  EXPECT_EQ(g_stage_first_entry, 1);
  stage.init_result_ = 1;
  g_current_scene->ChangeScene(kSceneTitle);
  EXPECT_EQ(g_current_scene->ChangeScene(kSceneStage), 1);
  EXPECT_EQ(g_calls, "LR" "SI" "Sx" "TI" "TR" "SI");
}

// The current scene goes first, then the stage if it ran and is not current. The stage fills two
// table slots yet is released once.
TEST_F(SceneChangeTest, ReleaseAtExit) {
  struct Case { const char* name; std::vector<int> path; const char* released; };
  const Case cases[] = {
      {"logo only", {}, "LR"},
      {"title after the stage ran", {kSceneTitle, kSceneStage, kSceneTitle}, "TRSR"},
      {"stage current", {kSceneTitle, kSceneStage}, "SR"},
      {"title, stage never ran", {kSceneTitle}, "TR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallSceneTable(&logo, &title, &stage, &stage, &ending);
    g_current_scene = &logo;
    for (int n : c.path) g_current_scene->ChangeScene(n);
    // Drops the calls made on the way, leaving those of the exit.
    g_calls.clear();
    EXPECT_EQ(ReleaseSceneTable(), 1);
    EXPECT_EQ(g_calls, c.released);
  }
}

// The number is refused before the current scene is released, hence the empty log.
TEST_F(SceneChangeTest, UnknownSceneNumberChangesNothing) {
  EXPECT_EQ(g_current_scene->ChangeScene(4), 0);
  EXPECT_EQ(g_current_scene->ChangeScene(-1), 0);
  EXPECT_EQ(g_current_scene, &logo);
  EXPECT_EQ(g_calls, "");
}

}  // namespace
