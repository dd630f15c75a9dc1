// One task-manager update in full play against the 17 ms frame, with the
// collision passes running for real: 200 registered objects on a stage of a
// grid terrain (20,000 faces, code 1000) in a kd BSP tree, plus 120 scenery
// spheres (list 1), 40 items in the leaves' static lists (list 8), 25
// walking enemies with stage passes and ground probes (list 2), the player
// with a sphere and a box, its stage pass, its pass against the 3 flying
// enemies and its ground probe (list 3), 10 effects (list 6), and the camera
// swept against the scenery and the stage (list 4); thirty 2D entries, the
// heads-up display and snow. The walkers and the player sink into the ground
// a little every frame and their handlers put them back at the time of
// impact. It should stay well under 1 ms (about 5% of the frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/bsp_tree.h"
#include "engine/entry_2d.h"
#include "engine/hud_entry.h"
#include "engine/snow.h"
#include "engine/task.h"
#include "engine/task_object.h"
#include "platform/headless/headless_platform.h"
#include "platform/matrix.h"
#include "support/bsp_writer.h"
#include "support/bytes_writer.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"

namespace {

using namespace testsupport;

constexpr int kCells = 100;

// A shadow model: queued, never drawn here.
class ShadowModel final : public TaskObject {
 public:
  int Move() override { return 1; }
  int Draw() override { return 1; }
};

// A body that drifts (and, walking, sinks 0.05 a frame into the ground),
// answers its hits as the game's handlers do and queues a shadow.
class BenchBody final : public SweptBody {
 public:
  BenchBody(Task* task, uint8_t type, const std::vector<const CollisionShape*>& shapes, const CollisionShape* base,
            plat::Vec3 at, float speed, float sink)
      : SweptBody(type, shapes, base), task_(task), speed_(speed), sink_(sink) {
    position = at;
    PlaceAll(0);
    policy = HitPolicy::kRespond;
  }
  int Move() override {
    frame_ += 1.0f;
    velocity = {speed_ * std::sin(frame_ * 0.01f), -sink_, speed_ * std::cos(frame_ * 0.013f)};
    // Back up when it has sunk or risen too far (a stand-in for gravity and jumps).
    if (position.y < -0.5f || position.y > 2.0f) position.y = 0.6f;
    const int r = SweptBody::Move();
    seen.clear();
    return r;
  }
  int DrawShadow(int pass) override {
    (void)pass;
    if (ground_offset <= 0.0f) task_->AddShadow(&shadow_);
    return 1;
  }
  void OnHit(int hit_index) override {
    ++hits;
    SweptBody::OnHit(hit_index);
  }
  void UndoMove() override {
    ++undos;
    SweptBody::UndoMove();
  }

  long hits = 0, undos = 0;

 private:
  Task* task_;
  float speed_, sink_;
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

int TileId(int face) {
  const int cell = face / 2;
  return ((cell / kCells / 2) * (kCells / 4) + (cell % kCells) / 4) % BSPTree::kMaxObjects;
}

struct Folder {
  std::string path, previous;
  Folder() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) previous = cwd;
    std::string templ = (std::filesystem::temp_directory_path() / "vostrel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) && chdir(templ.c_str()) == 0) path = templ;
  }
  ~Folder() {
    if (!previous.empty() && chdir(previous.c_str()) != 0) std::perror("chdir");
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

void Sphere(CollisionShape& s, int code, float r) {
  s.kind = kShapeSphere;
  s.rotates = 1;
  s.attribute_code = code;
  s.local_radius = r;
  s.world_radius = r;
  s.shortest_edge = r * 0.5f;
}

void BM_TaskUpdateFullPlay(benchmark::State& state) {
  plat::headless::SetMainThread();
  plat::headless::HeadlessPlatform platform;
  platform.Install();
  Folder folder;

  // The stage: the terrain in list 1 and the BSP tree over it.
  const ColSpec grid = GridFloor(1000, kCells, kCells, 1.0f, -kCells / 2.0f, -kCells / 2.0f);
  CollisionShape terrain_shape;
  LoadColSpec(terrain_shape, grid, "terrain.col");
  auto task = std::make_unique<Task>();
  auto* terrain = new StagePiece(terrain_shape, {0, 0, 0});
  task->SetTask(terrain);
  g_bsp.Release();
  for (int i = 0; i < BSPTree::kMaxObjects; ++i) g_bsp.AddObject(terrain);
  WriteFixture("terrain.bsp", KdTree(grid, 100, TileId).Encode().str());
  g_bsp.LoadBSP("terrain.bsp");

  CollisionShape box;
  LoadColSpec(box, UnitBox(0, 1), "box.col");
  CollisionShape ground_ball, ground_base, item_ball, item_base, walker_ball, walker_base, player_ball, player_base,
      effect_ball, flyer_ball, camera_ball;
  Sphere(ground_ball, 1000, 4.0f);
  Sphere(ground_base, 0, 4.5f);
  Sphere(item_ball, 3000, 0.5f);
  Sphere(item_base, 0, 0.6f);
  Sphere(walker_ball, 500, 0.8f);
  Sphere(walker_base, 0, 1.2f);
  Sphere(player_ball, 0, 0.5f);
  Sphere(player_base, 0, 1.5f);
  Sphere(effect_ball, 0, 0.3f);
  Sphere(flyer_ball, 500, 1.0f);
  Sphere(camera_ball, 2000, 0.5f);

  std::vector<BenchBody*> objects;
  auto add = [&](uint8_t type, const std::vector<const CollisionShape*>& shapes, const CollisionShape* base,
                 plat::Vec3 at, float speed, float sink) {
    auto* o = new BenchBody(task.get(), type, shapes, base, at, speed, sink);
    task->SetTask(o);
    objects.push_back(o);
    return o;
  };
  // Scenery: a 12 x 10 field of ground spheres half sunk in the terrain.
  for (int i = 0; i < 119; ++i)
    add(1, {&ground_ball}, &ground_base, {(i % 12) * 8.0f - 44, -4.0f, (i / 12) * 8.0f - 40}, 0, 0);
  for (int i = 0; i < 40; ++i) add(8, {&item_ball}, &item_base, {i * 2.0f - 40, 1.0f, 20.0f}, 0, 0)->casts_shadow = 1;
  for (int i = 0; i < 25; ++i) {
    BenchBody* w = add(2, {&walker_ball}, &walker_base, {i * 3.0f - 36, 0.6f, 30.0f}, 0.05f, 0.05f);
    w->casts_shadow = 1;
    w->probe_every_frame = 1;
  }
  BenchBody* player = add(3, {&player_ball, &box}, &player_base, {10.0f, 0.3f, 10.0f}, 0.1f, 0.05f);
  player->casts_shadow = 1;
  player->probe_every_frame = 1;
  player->retest_limit = 1;
  for (int i = 0; i < 10; ++i) add(6, {&effect_ball}, nullptr, {i * 1.0f, 2.0f, 5.0f}, 0.02f, 0);
  for (int i = 0; i < 3; ++i) add(7, {&flyer_ball}, nullptr, {10.0f + i * 1.5f, 1.5f, 10.5f}, 0.05f, 0);
  add(4, {&camera_ball}, nullptr, {10.0f, 4.0f, 0.0f}, 0.1f, 0);
  task->AssignToBspLeaves();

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

  long frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(task->Update());
    task->ClearTranslucent();
    g_bsp.ClearDynamicObjects();
    ++frames;
  }
  int registered = 1;  // the terrain
  long hits = 0, undos = 0;
  for (const BenchBody* o : objects) {
    registered += o->registered;
    hits += o->hits;
    undos += o->undos;
  }
  state.counters["objects"] = registered;
  state.counters["hits"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
  state.counters["undos"] = benchmark::Counter(static_cast<double>(undos), benchmark::Counter::kAvgIterations);
  state.counters["faces"] = terrain_shape.face_count;
  // Task::Release deletes the stage's objects (lists 1, 8, 2 and 7); the
  // player, effects and camera are their owner's.
  for (BenchBody* o : objects) {
    if (o->task_type == 3 || o->task_type == 4 || o->task_type == 6) {
      task->RemoveTask(o);
      delete o;
    }
  }
  task->Release();
  g_bsp.Release();
}
BENCHMARK(BM_TaskUpdateFullPlay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
