// The shell on the headless window: start-up from game.ini, the events it
// handles, the write-back on close and the main loop's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/scene.h"
#include "app/shell.h"
#include "engine/settings.h"
#include "support/headless_env.h"
#include "support/shared_data_writer.h"
#include "support/temp_dir.h"

namespace {

using plat::Event;
using plat::EventKind;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::WriteFile;

Event Ev(EventKind kind) {
  Event e;
  e.kind = kind;
  return e;
}
Event KeyDown(plat::Key key, bool repeat = false) {
  Event e = Ev(EventKind::KeyDown);
  e.key = key;
  e.repeat = repeat;
  return e;
}
Event Activate(bool active) {
  Event e = Ev(EventKind::Activate);
  e.active = active;
  return e;
}

class ShellTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_settings = GameSettings{};
    // The start-up loads the shared scene resources from the folder.
    ASSERT_TRUE(testsupport::WriteSharedDataSet("."));
  }
  plat::headless::HeadlessWindow& window() { return Headless().window; }
};

TEST_F(ShellTest, MissingSettingsStartFullScreenAtTheDefaults) {
  window().Push(KeyDown(plat::Key::Escape), 3);
  EXPECT_EQ(VostrelMain(), 0);
  ASSERT_EQ(window().opened.size(), 1u);
  const plat::WindowParams& p = window().opened[0];
  EXPECT_EQ(p.title, "Vostrel 1.50");
  EXPECT_EQ(p.client_w, 640);
  EXPECT_EQ(p.client_h, 480);
  EXPECT_TRUE(p.fullscreen);
  EXPECT_EQ(p.x, 80);
  EXPECT_EQ(p.y, 50);
  EXPECT_FALSE(window().cursor_visible);
  // Closing creates the file with the written-back keys; full screen keeps no position.
  EXPECT_EQ(ReadFile("game.ini"), "[GAME]\r\nWINDOW_MODE=0\r\nWIREFRAME=0\r\n");
}

TEST_F(ShellTest, EscapeAndCloseBothWriteBackAndQuit) {
  for (Event close : {KeyDown(plat::Key::Escape), Ev(EventKind::CloseRequest)}) {
    SCOPED_TRACE(static_cast<int>(close.kind));
    Headless().Reset();
    WriteFile("game.ini", "; keep me\r\n[GAME]\r\nWINDOW_MODE=2\r\nPOSX=-32000\r\nPOSY=-32000\r\nWIREFRAME=511\r\n");
    window().outer_x = 33;
    window().outer_y = 44;
    window().Push(close, 2);
    EXPECT_EQ(VostrelMain(), 0);
    ASSERT_EQ(window().opened.size(), 1u);
    EXPECT_FALSE(window().opened[0].fullscreen);
    EXPECT_EQ(window().opened[0].x, 0);  // a minimised window's position starts in the corner
    EXPECT_EQ(window().opened[0].y, 0);
    EXPECT_EQ(window().posted_quits, std::vector<int>{0});
    EXPECT_EQ(ReadFile("game.ini"),
              "; keep me\r\n[GAME]\r\nWINDOW_MODE=1\r\nPOSX=33\r\nPOSY=44\r\nWIREFRAME=-1\r\n");
  }
}

TEST_F(ShellTest, SwallowedEventsChangeNothing) {
  g_active = 1;
  for (Event e : {Ev(EventKind::AltReturn), Ev(EventKind::Maximize), KeyDown(plat::Key::Other),
                  KeyDown(plat::Key::F1, true), KeyDown(plat::Key::F8)}) {
    WindowProc(e);
  }
  EXPECT_EQ(g_active, 1);
  EXPECT_EQ(window().posted_closes, 0);
  EXPECT_TRUE(window().posted_quits.empty());
  EXPECT_FALSE(testsupport::FileExists("game.ini"));
}

TEST_F(ShellTest, InactiveRunsNoScene) {
  // Focus lost on the first pass, back on the fourth, Escape on the seventh:
  // the scene runs on passes 4, 5 and 6 only.
  window().Push(Activate(false), 0);
  window().Push(Activate(true), 3);
  window().Push(KeyDown(plat::Key::Escape), 6);
  EXPECT_EQ(VostrelMain(), 0);
  EXPECT_EQ(g_scene_table[kSceneLogo]->frame_counter, 3);
}

class StoppingScene final : public Scene {
 public:
  int Run() override {
    ++runs;
    return runs < 3 ? 1 : 0;
  }
  int runs = 0;
};

TEST_F(ShellTest, SceneEndingTheProgramWritesNothingBack) {
  StoppingScene scene;
  g_current_scene = &scene;
  g_active = 1;
  BuildSettingsPath();
  MainLoop();
  EXPECT_EQ(scene.runs, 3);
  EXPECT_FALSE(testsupport::FileExists("game.ini"));
}

TEST_F(ShellTest, QueuedWorkerBoxesAreShownByTheLoop) {
  StoppingScene scene;
  g_current_scene = &scene;
  g_active = 1;
  std::thread([] { Headless().dialogs.Alert("from a worker"); }).join();
  MainLoop();
  ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
  EXPECT_TRUE(Headless().dialogs.Shown()[0].from_worker);
}

TEST_F(ShellTest, FailedWindowEndsWithExitCodeOneAndNoMessage) {
  window().open_result = plat::Status::Failed;
  EXPECT_EQ(VostrelMain(), 1);
  EXPECT_TRUE(Headless().dialogs.Shown().empty());
  EXPECT_FALSE(testsupport::FileExists("error.txt"));
}

// A start-up that stops at a missing shared file ends with exit code 1
// after its one message, and gives back what the steps before it took.
TEST_F(ShellTest, AMissingSharedFileEndsTheStartUpGivingBackWhatItTook) {
  ASSERT_EQ(std::remove("model/effect/torii/torii.pty"), 0);
  EXPECT_EQ(VostrelMain(), 1);
  ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
  EXPECT_NE(Headless().dialogs.Shown()[0].text.find("model/effect/torii/torii.ptyが見つかりません。"), std::string::npos);
  EXPECT_EQ(Headless().gpu.LiveTextures(), 0u);
  EXPECT_EQ(Headless().gpu.LiveBuffers(), 0u);
  EXPECT_EQ(Headless().audio.LiveClips(), 0u);
}

}  // namespace
