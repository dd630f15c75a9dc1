/*
 * Runs the current scene as paced frames and switches between the four scenes of a table. A Run
 * updates the shared g_task once, on drawn and skipped frames alike, then paces and counts the
 * frame. InstallSceneTable must fill the globals before ChangeScene uses them, and
 * ReleaseSceneTable ends their use at exit. The stage is handled apart from the other scenes, as
 * it stays started while they run.
 */
#include "app/scene.h"

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "platform/platform.h"
#include "platform/system.h"

Scene* g_scene_table[4] = {};
StageEntry* g_stage_entry = nullptr;
Scene* g_current_scene = nullptr;
uint8_t g_stage_first_entry = 1;

namespace {
constexpr uint32_t kFrameMs = 17;
plat::SystemServices& System() { return *plat::Installed().system; }
}  // namespace

Scene::Scene() { Clear(); }

void Scene::Clear() {}

int Scene::Init() {
  frames_per_second = 0;
  last_frame_tick = 0;
  rate_mark_tick = 0;
  frame_counter = 0;
  frame_skip = 0;
  skip_counter = 0;
  return 1;
}

int Scene::Release() {
  g_task.Release();
  return 1;
}

void Scene::UpdateFrame() { g_task.Update(); }  // its result is not used

int Scene::RenderFrame() {
  plat::Gpu& gpu = *g_d3d.device;
  gpu.Clear(0xFF000000u, 1.0f);  // opaque black, depth 1, stencil 0
  gpu.BeginFrame();
  g_task.Update();
  const int drawn = g_task.Draw();
  if (drawn) g_task.ClearTranslucent();  // collected during the draw
  gpu.EndFrame();
  return drawn;
}

int Scene::Run() {
  // A negative frame-skip setting draws every frame (no period of zero).
  const int64_t period = frame_skip > 0 ? static_cast<int64_t>(frame_skip) + 1 : 1;
  // With frame_skip 2 the period is 3: a drawn frame sets skip_counter to 1, two updates take it
  // to 2 and then 3 % 3 = 0, and the next frame is drawn.
  if (skip_counter != 0) {
    UpdateFrame();
    skip_counter = static_cast<int>((skip_counter + 1) % period);
  } else {
    if (!RenderFrame()) return 0;
    // A frame that could not be shown gets one reset; the next draws as usual.
    if (g_d3d.device->Present() != plat::Status::Ok) RecoverDevice();
    if (frame_skip > 0) skip_counter = 1;
  }
  WaitFrame();
  return 1;
}

void Scene::WaitFrame() {
  if (g_settings.frame_wait) {
    // Unsigned subtraction stays right when the millisecond counter wraps. With 10 ms elapsed the
    // sleep is 7 ms and the reference moves by 17.
    const uint32_t elapsed = System().NowMs() - last_frame_tick;
    if (elapsed < kFrameMs) {
      System().SleepMs(kFrameMs - elapsed);
      last_frame_tick += kFrameMs;  // a short frame does not shift later ones
    } else {
      last_frame_tick = System().NowMs();  // no catch-up after a long frame
    }
  }
  ++frame_counter;
  const uint32_t now = System().NowMs();
  if (now - rate_mark_tick > 1000) {
    rate_mark_tick = now;
    frames_per_second = frame_counter;
    frame_counter = 0;
  }
}

int Scene::RenderOnce() { return RenderFrame(); }

int Scene::ChangeScene(int n) {
  if (n < 0 || n > 3 || !g_scene_table[n]) return 0;
  Scene* const stage = g_scene_table[kSceneStage];
  if (g_current_scene == stage) {
    g_stage_entry->ReleaseStage();
  } else if (g_current_scene) {
    g_current_scene->Release();
  }
  g_current_scene = g_scene_table[n];
  if (g_current_scene != stage) return g_current_scene->Init();
  // Re-entry does not go through Init. After a failed first Init the flag stays 1, so the next
  // entry tries the full start again.
  if (!g_stage_first_entry) return g_stage_entry->Reenter();
  const int result = stage->Init();
  if (result) g_stage_first_entry = 0;
  return result;
}

void InstallSceneTable(Scene* logo, Scene* title, Scene* stage, StageEntry* stage_entry, Scene* ending) {
  g_scene_table[kSceneLogo] = logo;
  g_scene_table[kSceneTitle] = title;
  g_scene_table[kSceneStage] = stage;
  g_scene_table[kSceneEnding] = ending;
  g_stage_entry = stage_entry;
  g_current_scene = nullptr;
  g_stage_first_entry = 1;
}

int ReleaseSceneTable() {
  Scene* const stage = g_scene_table[kSceneStage];
  if (g_current_scene && g_current_scene != stage) g_current_scene->Release();
  // A started stage may have been left for another scene, so it is released here whether current
  // or not; the test above skips it to avoid a second Release.
  if (!g_stage_first_entry && stage) stage->Release();
  return 1;
}
