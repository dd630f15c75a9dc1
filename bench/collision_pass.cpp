// One stage pass of the player against the 17 ms frame. The stage is a flat
// grid terrain of 20,000 faces (code 1000) in a kd tree from the BSP writer,
// its groups of at most 16 faces named by 1000 ids of the object table (all
// the terrain), so the player's base sphere touches leaves holding about
// 2,000 faces in about 125 groups, near the pass's 127 x 16. The player sinks
// a little into the ground every frame and its handler puts it back at the
// time of impact (a moving response: the list is rebuilt). Variants: a
// sphere volume (r 0.5), a box mesh, and both. Target: well under 1 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/bsp_tree.h"
#include "platform/headless/headless_platform.h"
#include "support/bsp_writer.h"
#include "support/bytes_writer.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"

namespace {

using namespace testsupport;

constexpr int kCells = 100;  // 100 x 100 cells, two faces each
constexpr float kCell = 1.0f;
constexpr int kLeafFaces = 100;
constexpr float kBaseRadius = 14.0f;  // the player's base sphere

// Tiles of 4 x 2 cells (16 faces), named by 1000 ids.
int TileId(int face) {
  const int cell = face / 2;
  const int cx = cell % kCells, cz = cell / kCells;
  return ((cz / 2) * (kCells / 4) + cx / 4) % BSPTree::kMaxObjects;
}

class Counting final : public SweptBody {
 public:
  using SweptBody::SweptBody;
  void OnHit(int hit_index) override {
    ++on_hits;
    SweptBody::OnHit(hit_index);
    seen.clear();
  }
  void UndoMove() override {
    ++undos;
    SweptBody::UndoMove();
  }
  long on_hits = 0, undos = 0;
};

struct Stage {
  std::string folder, previous;
  plat::headless::HeadlessPlatform platform;
  CollisionShape terrain_shape, ball, box, base;
  std::unique_ptr<StagePiece> terrain;
  int groups = 0, faces = 0, leaves = 0;

  Stage() {
    plat::headless::SetMainThread();
    platform.Install();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) previous = cwd;
    std::string templ = (std::filesystem::temp_directory_path() / "vostrel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) && chdir(templ.c_str()) == 0) folder = templ;
    const ColSpec grid = GridFloor(1000, kCells, kCells, kCell, -kCells * kCell / 2, -kCells * kCell / 2);
    LoadColSpec(terrain_shape, grid, "terrain.col");
    terrain = std::make_unique<StagePiece>(terrain_shape, plat::Vec3{0, 0, 0});
    for (int i = 0; i < BSPTree::kMaxObjects; ++i) g_bsp.AddObject(terrain.get());
    WriteFixture("terrain.bsp", KdTree(grid, kLeafFaces, TileId).Encode().str());
    g_bsp.LoadBSP("terrain.bsp");
    ball.kind = kShapeSphere;
    ball.rotates = 1;
    ball.local_radius = 0.5f;
    ball.local_centre = {0, 0.5f, 0};
    LoadColSpec(box, UnitBox(0, 1), "box.col");
    base.kind = kShapeSphere;
    base.rotates = 1;
    base.local_radius = kBaseRadius;
    // What the base sphere reaches.
    int found[BSPTree::kMaxLeavesOut];
    g_bsp.GetLeaves({0.3f, 0.5f, 0.2f}, kBaseRadius, found, &leaves);
    static BSPTree::GroupEntry entries[TaskObject::kMaxStageGroups];
    g_bsp.CollectPolygonGroups(found, leaves, entries, &groups, TaskObject::kMaxStageGroups);
    for (int i = 0; i < groups; ++i) faces += entries[i].face_count;
  }
  ~Stage() {
    g_bsp.Release();
    if (!previous.empty() && chdir(previous.c_str()) != 0) std::perror("chdir");
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

void RunPass(benchmark::State& state, bool sphere, bool mesh) {
  Stage& stage = TheStage();
  std::vector<const CollisionShape*> volumes;
  if (sphere) volumes.push_back(&stage.ball);
  if (mesh) volumes.push_back(&stage.box);
  Counting player(3, volumes, &stage.base);
  player.policy = HitPolicy::kRespond;
  long passes = 0;
  float phase = 0.0f;
  for (auto _ : state) {
    // From resting on the ground, a step forward that sinks 0.1 into it.
    phase += 0.37f;
    if (phase > 10.0f) phase -= 10.0f;
    player.position = {phase * 0.1f, 0.0f, 0.2f};
    player.PlaceAll(0);
    player.StepTo({phase * 0.1f + 0.15f, -0.1f, 0.25f});
    player.CheckStageHit();
    ++passes;
  }
  state.counters["leaves"] = stage.leaves;
  state.counters["groups"] = stage.groups;
  state.counters["faces"] = stage.faces;
  state.counters["tests"] = benchmark::Counter(
      static_cast<double>((passes + player.on_hits) * stage.groups * static_cast<long>(volumes.size())),
      benchmark::Counter::kAvgIterations);
  state.counters["hits"] = benchmark::Counter(static_cast<double>(player.on_hits), benchmark::Counter::kAvgIterations);
  state.counters["rebuilds"] =
      benchmark::Counter(static_cast<double>(player.on_hits), benchmark::Counter::kAvgIterations);
  state.counters["undos"] = benchmark::Counter(static_cast<double>(player.undos), benchmark::Counter::kAvgIterations);
}

void BM_StagePassSphere(benchmark::State& state) { RunPass(state, true, false); }
void BM_StagePassMesh(benchmark::State& state) { RunPass(state, false, true); }
void BM_StagePassBoth(benchmark::State& state) { RunPass(state, true, true); }
BENCHMARK(BM_StagePassSphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagePassMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StagePassBoth)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
