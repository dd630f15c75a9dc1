// One task-manager update in full play against the 17 ms frame: 200
// registered objects (120 scenery spheres, 40 items, 25 walking enemies, the
// player probing the ground every frame, 10 effects, 3 flying enemies and the
// camera), each placing its volumes in its Move, with thirty 2D entries, the
// heads-up display and snow. It should stay well under 1 ms (about 5% of
// the frame); the collision passes, once they run for real, must keep it so.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/entry_2d.h"
#include "engine/hud_entry.h"
#include "engine/snow.h"
#include "engine/task.h"
#include "engine/task_object.h"
#include "platform/headless/headless_platform.h"
#include "platform/matrix.h"

namespace {

// A shadow model: queued, never drawn here.
class ShadowModel final : public TaskObject {
 public:
  int Move() override { return 1; }
  int Draw() override { return 1; }
};

// An object with one or two sphere volumes and a base sphere, placed every
// frame at its position; walkers and flyers drift, casters queue a shadow.
class BenchObject final : public TaskObject {
 public:
  BenchObject(Task* task, uint8_t type, plat::Vec3 at, float radius, int volume_count, float speed)
      : task_(task), speed_(speed) {
    task_type = type;
    position = at;
    collides = 1;
    SetColAutoDelete(1);
    CollisionShape* base = new CollisionShape;
    MakeSphere(*base, 0, radius * 2.0f);
    DirectSetBaseCollision(base);
    CollisionShape* shapes = new CollisionShape[volume_count];
    for (int i = 0; i < volume_count; ++i) MakeSphere(shapes[i], type == 1 ? 1000 : 500, radius);
    DirectSetCollision(volume_count, shapes);
  }

  int Move() override {
    frame_ += 1.0f;
    position.x += speed_ * std::sin(frame_ * 0.01f);
    plat::Mat4 m;
    plat::MatTranslation(m, position.x, position.y, position.z);
    base_sphere->SetMatrix(&m, 0, nullptr);
    for (int i = 0; i < volume_count; ++i) volumes[i].SetMatrix(&m, 0, nullptr);
    return 1;
  }
  int Draw() override { return 1; }
  int DrawShadow(int pass) override {
    (void)pass;
    if (ground_offset <= 0.0f) task_->AddShadow(&shadow_);
    return 1;
  }

 private:
  static void MakeSphere(CollisionShape& s, int code, float radius) {
    s.attribute_code = code;
    s.kind = kShapeSphere;
    s.rotates = 1;
    s.local_centre = {0.0f, 0.0f, 0.0f};
    s.local_radius = radius;
    s.world_radius = radius;
  }

  Task* task_;
  float speed_;
  float frame_ = 0.0f;
  ShadowModel shadow_;
};

class BenchEntry final : public Entry2D {
 public:
  int Update() override {
    phase_ += 0.1f;
    return 1;
  }
  int Draw() override { return 1; }
  void OnRegister(int code) override { (void)code; }

 private:
  float phase_ = 0.0f;
};

class BenchHud final : public HudEntry {
 public:
  int Update() override { return ++frames_ > 0; }
  int Draw() override { return 1; }

 private:
  int frames_ = 0;
};

class BenchSnow final : public Snow {
 public:
  int Move() override { return 1; }
};

void BM_TaskUpdateFullPlay(benchmark::State& state) {
  plat::headless::SetMainThread();
  plat::headless::HeadlessPlatform platform;
  platform.Install();

  auto task = std::make_unique<Task>();
  std::vector<std::unique_ptr<BenchObject>> objects;
  auto add = [&](uint8_t type, plat::Vec3 at, float radius, int volumes, float speed) {
    objects.push_back(std::make_unique<BenchObject>(task.get(), type, at, radius, volumes, speed));
    task->SetTask(objects.back().get());
    return objects.back().get();
  };
  // Scenery: a 12 x 10 field of ground spheres below y = 0.
  for (int i = 0; i < 120; ++i) add(1, {(i % 12) * 8.0f, -4.0f, (i / 12) * 8.0f}, 4.0f, 1, 0.0f);
  for (int i = 0; i < 40; ++i) add(8, {i * 2.0f, 1.0f, 20.0f}, 0.5f, 1, 0.0f)->casts_shadow = 1;
  for (int i = 0; i < 25; ++i) add(2, {i * 3.0f, 0.5f, 40.0f}, 0.8f, 1, 0.05f)->casts_shadow = 1;
  BenchObject* player = add(3, {10.0f, 0.5f, 10.0f}, 0.6f, 2, 0.1f);
  player->casts_shadow = 1;
  player->probe_every_frame = 1;
  for (int i = 0; i < 10; ++i) add(6, {i * 1.0f, 2.0f, 5.0f}, 0.3f, 1, 0.02f);
  for (int i = 0; i < 3; ++i) add(7, {i * 5.0f, 6.0f, 30.0f}, 1.0f, 1, 0.05f);
  add(4, {10.0f, 4.0f, 0.0f}, 0.5f, 1, 0.1f);

  std::vector<std::unique_ptr<BenchEntry>> entries;
  for (int i = 0; i < 30; ++i) {
    entries.push_back(std::make_unique<BenchEntry>());
    entries.back()->draw_key = static_cast<float>((i * 37) % 400);
    task->SetTask(entries.back().get());
  }
  BenchHud hud;
  task->SetStatesPanel(&hud);
  task->SetSnow(new BenchSnow);
  task->SetMode(0);
  task->InitShadows();

  for (auto _ : state) {
    benchmark::DoNotOptimize(task->Update());
    task->ClearTranslucent();
  }
  state.counters["objects"] = static_cast<double>(objects.size());
  task->SetSnow(nullptr);
}
BENCHMARK(BM_TaskUpdateFullPlay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
