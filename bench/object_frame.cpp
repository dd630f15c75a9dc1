// One frame of the model benchmark's scene at object level: 50 ModelObjects
// of the same 10-part model (100 vertices a part, joint sets on every link,
// light mode 1, a looping 120-frame spline animation on all nine channels
// and a new one blended in over 10 frames every 60 frames, all inside the
// frustum), each with a one-quad shadow StdObject on ground 0.5 below it
// (ground_offset set by hand, as the probe would leave it). One iteration is
// one frame: Move, Relight, DrawShadow(0) and Draw of every object, then the
// task manager's shadow queue drawn, on a device that only counts.
//
// "copies": one object loaded and 49 made copies of it, as the stage loader
// makes the instances of an object type (the copies share the mesh buffers,
// so each object relights and sends the shared buffer before its draw);
// "loads": every object loads its own model and shadow. "literal" and "fast"
// are the draw modes of the model benchmark. Counters per frame: uploads,
// bytes uploaded, draw calls.
#include <benchmark/benchmark.h>

#include <memory>

#include "assets/ani_data.h"
#include "assets/mesh_buffer.h"
#include "engine/model_object.h"
#include "engine/std_object.h"
#include "engine/task.h"
#include "model_scene.h"

namespace {

constexpr int kObjects = 50;
benchscene::Files& TheFiles() {
  static benchscene::Files files;
  return files;
}

struct ObjectScene {
  CAniData motions[2];
  std::unique_ptr<ModelObject[]> objects = std::make_unique<ModelObject[]>(kObjects);
  int frame = 0;
  bool ok = false;

  explicit ObjectScene(bool copies) {
    if (!TheFiles().ok) return;
    if (!motions[0].Load("a.ani", 1) || !motions[1].Load("b.ani", 1)) return;
    for (int i = 0; i < kObjects; ++i) {
      ModelObject& o = objects[i];
      if (copies && i > 0) {
        o.Copy(objects[0]);
      } else {
        if (!o.LoadModel("bench.prt")) return;
        auto* shadow = new StdObject;
        o.SetShadow(shadow);
        if (!shadow->Load("shadow.mod", 0)) return;
      }
      if (!o.SetAnimation(&motions[0], 0)) return;
      // Spread over the view, 20 to 60 ahead, each on ground 0.5 below.
      o.SetPoint(static_cast<float>(i % 10) * 2.0f - 9.0f, static_cast<float>(i / 10) - 2.0f,
                 20.0f + static_cast<float>(i % 5) * 10.0f);
      o.ground_offset = -0.5f;
    }
    ok = TheFiles().platform.dialogs.Shown().empty();
  }
  ~ObjectScene() {
    for (int i = 0; i < kObjects; ++i) objects[i].Release();
  }

  // 0 when anything failed to draw.
  int Frame() {
    ++frame;
    const bool change = frame % 60 == 0;
    int result = 1;
    for (int i = 0; i < kObjects; ++i) {
      ModelObject& o = objects[i];
      if (change) o.SetAnimation(&motions[(frame / 60) % 2], 10);
      result &= o.Move();
      o.Relight();
      result &= o.DrawShadow(0);
      result &= o.Draw();
    }
    return result & g_task.DrawShadowQueue();
  }
};

void BM_ObjectFrame(benchmark::State& state, bool copies, uint8_t literal) {
  benchscene::Files& files = TheFiles();
  static ObjectScene copied(true), loaded(false);
  ObjectScene& s = copies ? copied : loaded;
  if (!s.ok) {
    state.SkipWithError("the scene did not load");
    return;
  }
  benchscene::RunFrames(state, files, literal, [&s] { return s.Frame() != 0; });
}

BENCHMARK_CAPTURE(BM_ObjectFrame, copies_literal, true, uint8_t{1})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ObjectFrame, copies_fast, true, uint8_t{0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ObjectFrame, loads_literal, false, uint8_t{1})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ObjectFrame, loads_fast, false, uint8_t{0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
