// The task manager's update of a frame: the order of moves, collision
// passes, shadows, camera, snow and 2D per mode, the early 0, the active
// filters, and the shadow queue across frames that are only updated.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/task.h"
#include "support/headless_env.h"
#include "support/task_recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::CallLog;
using testsupport::Headless;
using testsupport::RecordingEntry;
using testsupport::RecordingHud;
using testsupport::RecordingObject;
using testsupport::RecordingSnow;
using Lines = std::vector<std::string>;

// One object in each list (s scenery, w walking enemy, p player, c camera,
// n the empty list 5, e effect, f flying enemy, i item), the casters among
// them, a 2D entry, a top entry, the heads-up display, the overlay and snow.
class TaskUpdateTest : public testsupport::TempDirTest {
 public:  // the case tables reach the doubles
  void SetUp() override {
    TempDirTest::SetUp();
    const struct {
      const char* name;
      uint8_t type;
      bool shadow;
    } rows[] = {{"s", 1, true}, {"w", 2, true}, {"p", 3, true}, {"c", 4, false},
                 {"n", 5, false}, {"e", 6, false}, {"f", 7, true}, {"i", 8, true}};
    for (const auto& s : rows) {
      objects.push_back(std::make_unique<RecordingObject>(&log, s.name, s.type));
      objects.back()->casts_shadow = s.shadow ? 1 : 0;
      task->SetTask(objects.back().get());
    }
    task->SetTask(&entry);
    task->SetTaskUpMask(&top);
    task->SetStatesPanel(&hud);
    task->SetOverlay(&overlay);
    task->SetSnow(snow);
    log.Clear();
  }
  void TearDown() override {
    task->SetSnow(nullptr);  // the one slot the task manager owns here
    TempDirTest::TearDown();
  }

  RecordingObject& Object(const char* name) {
    for (auto& o : objects) {
      if (o->name == name) return *o;
    }
    ADD_FAILURE() << name;
    return *objects[0];
  }

  CallLog log;
  std::unique_ptr<Task> task = std::make_unique<Task>();
  std::vector<std::unique_ptr<RecordingObject>> objects;
  RecordingEntry entry{&log, "d", 10.0f};
  RecordingEntry top{&log, "t", 10.0f};
  RecordingEntry overlay{&log, "o", 0.0f};
  RecordingHud hud{&log};
  RecordingSnow* snow = new RecordingSnow(&log);  // owned by the task manager
};

const Lines kShadows = {"s.DrawShadow(0)", "i.DrawShadow(0)", "w.DrawShadow(0)", "f.DrawShadow(0)",
                        "p.DrawShadow(0)"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Lines kTail = {"c.Move", "c.CheckStageHit", "n.Move", "snow.Move", "d.Update", "t.Update"};
const Lines kMode0 = Join({{"s.Move", "i.Move", "w.Move", "p.Move", "e.Move", "f.Move", "s.Relight",
                            "w.CheckStageHit", "p.CheckStageHit"},
                           kShadows,
                           kTail,
                           {"hud.Update", "o.Update"}});
// Scenery with relighting, camera, list 5, snow and 2D; no actors, no heads-up display.
const Lines kMode1 = Join({{"s.Move", "s.Relight"}, kTail, {"o.Update"}});

TEST_F(TaskUpdateTest, OrderPerMode) {
  struct Case {
    int mode;
    Lines log;
  };
  const Case cases[] = {
      {0, kMode0},
      {1, kMode1},
      {-1, kMode1},
      // The enemies hold still, the walking ones still meet the stage.
      {2, Join({{"s.Move", "i.Move", "p.Move", "e.Move", "s.Relight", "w.CheckStageHit", "p.CheckStageHit"},
                kShadows,
                kTail,
                {"o.Update"}})},
      {3, Join({kShadows, {"c.Move"}})},
      {4, kShadows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    log.Clear();
    task->SetMode(c.mode);
    EXPECT_EQ(task->Update(), 1);
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST_F(TaskUpdateTest, TheFirstZeroEndsTheUpdate) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(TaskUpdateTest&)> fail;
    Lines log;
  };
  const Case cases[] = {
      {"an item's Move", 0, [](TaskUpdateTest& t) { t.Object("i").move_result = 0; }, {"s.Move", "i.Move"}},
      {"the camera's Move in mode 3", 3, [](TaskUpdateTest& t) { t.Object("c").move_result = 0; },
       Join({kShadows, {"c.Move"}})},
      {"the snow", 1, [](TaskUpdateTest& t) { t.snow->move_result = 0; },
       {"s.Move", "s.Relight", "c.Move", "c.CheckStageHit", "n.Move", "snow.Move"}},
      {"a 2D entry", 1, [](TaskUpdateTest& t) { t.entry.update_result = 0; },
       {"s.Move", "s.Relight", "c.Move", "c.CheckStageHit", "n.Move", "snow.Move", "d.Update"}},
      {"the heads-up display", 0, [](TaskUpdateTest& t) { t.hud.update_result = 0; },
       Lines(kMode0.begin(), kMode0.end() - 1)},
      {"the overlay", 1, [](TaskUpdateTest& t) { t.overlay.update_result = 0; }, kMode1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& o : objects) o->move_result = 1;
    snow->move_result = entry.update_result = hud.update_result = overlay.update_result = 1;
    c.fail(*this);
    task->SetMode(c.mode);
    log.Clear();
    EXPECT_EQ(task->Update(), 0);
    EXPECT_EQ(log.lines, c.log);
  }
}

TEST_F(TaskUpdateTest, AZeroFromAShadowIsIgnored) {
  Object("w").shadow_result = 0;
  auto extra = std::make_unique<RecordingObject>(&log, "w2", 2);
  extra->casts_shadow = 1;
  task->SetTask(extra.get());
  task->SetMode(0);
  log.Clear();
  EXPECT_EQ(task->Update(), 1);
  // The walk of list 2 ends at w; the other lists go on, and so does the frame.
  EXPECT_EQ(log.Only("DrawShadow"), (Lines{"s.DrawShadow(0)", "i.DrawShadow(0)", "w.DrawShadow(0)",
                                           "f.DrawShadow(0)", "p.DrawShadow(0)"}));
  EXPECT_EQ(log.lines.back(), "o.Update");
}

TEST_F(TaskUpdateTest, ACameraInDemoModeSkipsTheStagePass) {
  Object("c").demo_mode = 1;
  task->SetMode(1);
  EXPECT_EQ(task->Update(), 1);
  EXPECT_EQ(log.Only("CheckStageHit"), Lines{});
  Object("c").demo_mode = 0;
  log.Clear();
  EXPECT_EQ(task->Update(), 1);
  EXPECT_EQ(log.Only("CheckStageHit"), Lines{"c.CheckStageHit"});
}

TEST_F(TaskUpdateTest, ActiveFilters) {
  // Off: nothing but the relight. Dormant: moved (and relit), but no stage
  // pass and no shadow.
  RecordingObject s_off(&log, "s_off", 1), w_off(&log, "w_off", 2), w_dormant(&log, "w_dormant", 2);
  for (RecordingObject* o : {&s_off, &w_off, &w_dormant}) {
    o->casts_shadow = 1;
    task->SetTask(o);
  }
  s_off.active = 0;
  w_off.active = 0;
  w_dormant.active = 2;
  task->SetMode(0);
  log.Clear();
  ASSERT_EQ(task->Update(), 1);
  EXPECT_EQ(log.Only("Move"), (Lines{"s.Move", "i.Move", "w.Move", "w_dormant.Move", "p.Move", "e.Move", "f.Move",
                                     "c.Move", "n.Move", "snow.Move"}));
  EXPECT_EQ(log.Only("Relight"), (Lines{"s.Relight", "s_off.Relight"}));
  EXPECT_EQ(log.Only("CheckStageHit"), (Lines{"w.CheckStageHit", "p.CheckStageHit", "c.CheckStageHit"}));
  EXPECT_EQ(log.Only("DrawShadow"), kShadows);

  // The stage start's pass takes every caster, active or not.
  log.Clear();
  EXPECT_EQ(task->InitShadows(), 1);
  EXPECT_EQ(log.lines, (Lines{"s.DrawShadow(1)", "s_off.DrawShadow(1)", "i.DrawShadow(1)", "w.DrawShadow(1)",
                              "w_off.DrawShadow(1)", "w_dormant.DrawShadow(1)", "f.DrawShadow(1)",
                              "p.DrawShadow(1)"}));
  Object("p").shadow_result = 0;
  EXPECT_EQ(task->InitShadows(), 0);  // the result of list 3
  Object("p").shadow_result = 1;
  Object("s").shadow_result = 0;
  EXPECT_EQ(task->InitShadows(), 1);
}

TEST_F(TaskUpdateTest, ASelfRemovingEntryLeavesItsFollowerForNextFrame) {
  RecordingEntry a(&log, "a", 1.0f), b(&log, "b", 2.0f), c(&log, "c", 3.0f), hidden(&log, "hidden", 4.0f);
  for (RecordingEntry* e : {&a, &b, &c, &hidden}) task->SetTask(e);
  a.on_update = [&] { task->RemoveTask(&a); };
  hidden.visible = 0;
  task->SetMode(1);
  log.Clear();
  ASSERT_EQ(task->Update2D(), 1);
  // a goes and b moves into its place, to be updated next frame; the hidden
  // entry is skipped, and so is the heads-up display in mode 1.
  EXPECT_EQ(log.lines, (Lines{"a.Update", "c.Update", "d.Update", "t.Update"}));
  log.Clear();
  ASSERT_EQ(task->Update2D(), 1);
  EXPECT_EQ(log.lines, (Lines{"b.Update", "c.Update", "d.Update", "t.Update"}));
}

// ---- the shadow queue ----

class ShadowQueueTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    InitRenderState();
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i + 1);
      casters.push_back(std::make_unique<RecordingObject>(&log, "caster" + n, 1));
      shadows.push_back(std::make_unique<RecordingObject>(&log, "shadow" + n, 0));
      casters[i]->casts_shadow = 1;
      casters[i]->shadow = shadows[i].get();
      casters[i]->shadow_task = task.get();
      task->SetTask(casters[i].get());
    }
    task->SetMode(0);
  }

  // One drawn frame: update, then draw; the shadows drawn, in order.
  Lines DrawnFrame() {
    Headless().gpu.BeginFrame();
    task->Update();
    log.Clear();
    EXPECT_EQ(task->DrawTranslucent(), 1);
    Headless().gpu.EndFrame();
    return log.Only("Draw");
  }

  CallLog log;
  std::unique_ptr<Task> task = std::make_unique<Task>();
  std::vector<std::unique_ptr<RecordingObject>> casters, shadows;
};

TEST_F(ShadowQueueTest, ADrawnFrameDrawsTheCastersOfTheLastPassOnce) {
  EXPECT_EQ(DrawnFrame(), (Lines{"shadow1.Draw", "shadow2.Draw", "shadow3.Draw"}));
  EXPECT_EQ(task->shadow_first, nullptr);  // emptied once drawn

  // A frame that is only updated, then caster 1 is gone and caster 3 is
  // registered anew (now after caster 2); one more update-only frame.
  task->Update();
  task->RemoveTask(casters[0].get());
  task->RemoveTask(casters[2].get());
  task->SetTask(casters[2].get());
  task->Update();
  EXPECT_EQ(DrawnFrame(), (Lines{"shadow2.Draw", "shadow3.Draw"}));

  // A caster that stops casting is not drawn from an old queue.
  task->Update();
  casters[1]->casts_shadow = 0;
  EXPECT_EQ(DrawnFrame(), (Lines{"shadow3.Draw"}));
}

TEST_F(ShadowQueueTest, AddShadowLinksThroughTheShadowsOwnLinks) {
  task->AddShadow(shadows[0].get());
  task->AddShadow(shadows[1].get());
  EXPECT_EQ(task->shadow_first, shadows[0].get());
  EXPECT_EQ(task->shadow_last, shadows[1].get());
  EXPECT_EQ(shadows[0]->next, shadows[1].get());
  EXPECT_EQ(shadows[1]->prev, shadows[0].get());
  EXPECT_EQ(shadows[1]->next, nullptr);
  // Mode 1 has no shadow pass: the queue stays for the draw.
  task->SetMode(1);
  task->Update();
  EXPECT_EQ(task->shadow_first, shadows[0].get());
}

}  // namespace
