// One frame of animated parts models against the 17 ms frame: 50 models of
// 10 parts (a root, three children, six grandchildren) with 100 vertices
// each (25 quads over two materials), joint sets of 8 vertices on every
// link, every part in light mode 1 under the four default lights, a looping
// 120-frame spline animation on all nine channels and a new one blended in
// over 10 frames every 60 frames, all inside the frustum. One iteration is
// CPartsModel::Update, Relight and Draw of every model on a device that only
// counts. Target: well under 2 ms a frame; aim for 1 ms.
//
// "literal": every Upload sends at once and every polygon is one fan draw,
// as the models were first written; "fast": changed buffers are sent once
// before their draw and each material is one triangle list. Counters per
// frame: uploads, bytes uploaded, draw calls.
#include <benchmark/benchmark.h>

#include <memory>

#include "assets/ani_data.h"
#include "assets/mesh_buffer.h"
#include "assets/parts_model.h"
#include "model_scene.h"

namespace {

constexpr int kModels = 50;

struct Scene {
  benchscene::Files files;
  CAniData motions[2];
  std::unique_ptr<CPartsModel[]> models = std::make_unique<CPartsModel[]>(kModels);
  Mat4 places[kModels];
  int frame = 0;
  bool ok = false;

  Scene() {
    if (!files.ok) return;
    if (!motions[0].Load("a.ani", 1) || !motions[1].Load("b.ani", 1)) return;
    for (int i = 0; i < kModels; ++i) {
      if (!models[i].LoadPrt("bench.prt") || !models[i].SetAnimation(&motions[0], 0)) return;
      // Spread over the view, 20 to 60 ahead.
      plat::MatTranslation(places[i], static_cast<float>(i % 10) * 2.0f - 9.0f, static_cast<float>(i / 10) - 2.0f,
                           20.0f + static_cast<float>(i % 5) * 10.0f);
    }
    ok = files.platform.dialogs.Shown().empty();
  }

  ~Scene() {
    for (int i = 0; i < kModels; ++i) models[i].Release();
  }

  void Frame() {
    ++frame;
    const bool change = frame % 60 == 0;
    for (int i = 0; i < kModels; ++i) {
      CPartsModel& m = models[i];
      if (change) m.SetAnimation(&motions[(frame / 60) % 2], 10);
      m.Update(places[i]);
      m.Relight();
      m.Draw();
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ModelFrame(benchmark::State& state, uint8_t literal) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("the scene did not load");
    return;
  }
  benchscene::RunFrames(state, s.files, literal, [&s] {
    s.Frame();
    return true;
  });
}

BENCHMARK_CAPTURE(BM_ModelFrame, literal, uint8_t{1})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModelFrame, fast, uint8_t{0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
