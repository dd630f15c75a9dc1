/*
 * Runs arbitrary bytes through the collision shape loader and the BSP loader by way of a file,
 * then calls the queries on whatever loaded. Both bodies start with Housekeeping, return early
 * when the write or the load fails, and fold their results into g_sink. The BSP body works on the
 * global g_bsp and on one BspWorld kept between inputs, so it releases the tree first, fills the
 * object table, loads, queries, and releases again. The seed functions work in memory: they encode
 * specs and trees with the writers, then add edited and cut variants.
 */
#include "support/collision_fuzz.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "assets/collision_shape.h"
#include "engine/bsp_tree.h"
#include "engine/vector3.h"
#include "platform/headless/headless_platform.h"
#include "support/bsp_writer.h"
#include "support/bytes_writer.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/fuzz_common.h"

namespace testsupport {

namespace {

volatile float g_sink = 0.0f;  // keeps the results of the tests alive

void Housekeeping(plat::headless::HeadlessPlatform& platform, int& inputs) {
  platform.dialogs.Reset();
  // The counter belongs to the calling body, so each body counts its own inputs and removes the
  // file on calls 1000, 2000 and so on. The result is ignored, as the file may not exist.
  if (++inputs % 1000 == 0) std::remove("error.txt");
}

void Use(int hit, float t, const Vec3& n, float d) {
  g_sink = g_sink + static_cast<float>(hit) + t + n.x + n.y + n.z + d;
}

// Sets the fields directly instead of loading a file, after Clear has reset the rest. The shortest
// edge is taken as half the radius, 0.4 for a radius of 0.8.
void Sphere(CollisionShape& s, int code, float r) {
  s.Clear();
  s.kind = kShapeSphere;
  s.rotates = 1;
  s.attribute_code = code;
  s.local_radius = r;
  s.world_radius = r;
  s.shortest_edge = r * 0.5f;
}

// The left factor acts first: scale, yaw, pitch, then the move. With the translation earlier in
// the chain the offset itself would be scaled and turned.
Mat4 Placement(float yaw, float pitch, float scale, Vec3 at) {
  Mat4 ry, rx, sc, tr, m;
  plat::MatRotationY(ry, yaw);
  plat::MatRotationX(rx, pitch);
  plat::MatScaling(sc, scale, scale, scale);
  plat::MatTranslation(tr, at.x, at.y, at.z);
  plat::MatMultiply(m, sc, ry);
  // m is both an operand and the result, so MatMultiply has to cope with an output that aliases
  // its left input.
  plat::MatMultiply(m, m, rx);
  plat::MatMultiply(m, m, tr);
  return m;
}

// Every pair test of `s` against one partner, both orders, with and without outputs.
void Against(const CollisionShape& s, const CollisionShape& partner) {
  // The outputs get values up front because Use reads them after a miss as well.
  float t = 10000.0f, d = 0.0f;
  Vec3 n = {0, 0, 0};
  const Vec3 hint = {0, 1, 0};
  Use(s.CheckHit(partner, &t, &n, &d, &hint), t, n, d);
  Use(s.CheckHit(partner, nullptr, nullptr, nullptr, nullptr), 0, n, 0);
  Use(partner.CheckHit(s, &t, &n, &d, nullptr), t, n, d);
  Use(partner.CheckHit(s, nullptr, nullptr, nullptr, nullptr), 0, n, 0);
  // Only a mesh has faces to list, so a sphere or another kind ends here.
  if (s.kind != kShapeMesh) return;
  int list[24];
  int count = 0;
  // The list is bracketed by two indices outside the valid range, -1 in front and face_count at
  // the end. A mesh of 12 faces gives -1, 0 to 11, 12.
  list[count++] = -1;
  // Stopping at 22 leaves room for the closing entry: -1, at most 21 faces and face_count make 23
  // of the 24 slots.
  for (int f = 0; f < s.face_count && count < 22; ++f) list[count++] = f;
  list[count++] = s.face_count;
  int face = -1;
  Use(s.CheckFaceListHit(list, count, partner, &face, &t, &n, &d), t + static_cast<float>(face), n, d);
  Use(s.CheckFaceListHit(list, count, partner, nullptr, nullptr, nullptr, nullptr), 0, n, 0);
}

// Letters and digits stay and other characters become '_', so "unit box" with ".col" gives
// "unit_box.col". Names that differ only in punctuation would collide. The extension is appended
// unchanged.
std::string FileName(const char* name, const char* ext) {
  std::string out;
  for (const char* p = name; *p; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out + ext;
}

// Shapes and objects that FuzzBspInput reuses for each input. The pieces and bodies copy the
// shapes they are built from, so they don't depend on the four members afterwards.
struct BspWorld {
  CollisionShape grid, slab, ball, box;
  std::unique_ptr<StagePiece> grid_piece, slab_piece, ball_piece;
  std::unique_ptr<SweptBody> walker, player, item;

  BspWorld() {
    LoadColSpec(grid, GridFloor(1000, 4, 4, 1.0f, -2, -2), "fuzz_grid.col");
    LoadColSpec(slab, BigSlab(1000), "fuzz_slab.col");
    LoadColSpec(box, UnitBox(0, 1), "fuzz_box.col");
    Sphere(ball, 0, 0.5f);
    grid_piece = std::make_unique<StagePiece>(grid, Vec3{0, 0, 0});
    slab_piece = std::make_unique<StagePiece>(slab, Vec3{0, -0.5f, 0});
    ball_piece = std::make_unique<StagePiece>(ball, Vec3{1, 0, 1});
    walker = std::make_unique<SweptBody>(2, std::vector<const CollisionShape*>{&box});
    player = std::make_unique<SweptBody>(3, std::vector<const CollisionShape*>{&ball, &box});
    item = std::make_unique<SweptBody>(8, std::vector<const CollisionShape*>{&ball});
    // The item keeps the default kRecord, since it is only placed and registered and never swept
    // here.
    walker->policy = HitPolicy::kRespond;
    player->policy = HitPolicy::kTouch;
  }
};

}  // namespace

void FuzzColfInput(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size) {
  static int inputs = 0;
  Housekeeping(platform, inputs);
  // Built on the first input and kept for the life of the process, so the partner's file is
  // written and parsed once. Both of its placements are set again for each input below.
  static CollisionShape* box = [] {
    auto* b = new CollisionShape;
    LoadColSpec(*b, UnitBox(1000, 1), "fuzz_partner.col");
    return b;
  }();
  if (!WriteFuzzFile("fuzz.col", data, size)) return;
  CollisionShape s;
  if (!s.LoadCol("fuzz.col")) return;

  const Vec3 scale = {1.5f, 1.5f, 1.5f};
  const Mat4 first = Placement(0.6f, 0.4f, 1.5f, {0.3f, 0.2f, 0.1f});
  const Mat4 second = Placement(0.7f, 0.35f, 1.5f, {0.1f, -0.3f, 0.2f});
  // The vector repeats the 1.5 already built into the matrix. The second call passes null, so both
  // forms of the argument are used.
  s.SetMatrix(&first, 0, &scale);
  s.SetMatrix(&second, 0, nullptr);

  CollisionShape ball;
  Sphere(ball, 1000, 0.8f);
  // Two placements give the ball a sweep, here from y 1.5 down to 0.1. The box below likewise goes
  // from y 1.2 to -0.4.
  PlaceShape(ball, {0.5f, 1.5f, 0.2f}, 0);
  PlaceShape(ball, {0.2f, 0.1f, 0.1f}, 0);
  const Mat4 box_from = Placement(0.2f, 0.0f, 1.0f, {0.0f, 1.2f, 0.0f});
  const Mat4 box_to = Placement(0.25f, 0.1f, 1.0f, {0.1f, -0.4f, 0.1f});
  box->SetMatrix(&box_from, 0, nullptr);
  box->SetMatrix(&box_to, 0, nullptr);
  Against(s, ball);
  Against(s, *box);

  // Zeroed so that the normal and the distance are defined when the line misses.
  ColFace plane = {{0, 0, 0}, 0, 0};
  float height = 0.0f;
  Use(s.CheckLineHit({0.1f, 5, 0.1f}, {0.1f, -5, 0.1f}, &plane, &height), height, plane.normal, plane.d);
  Use(s.CheckLineSphere({0.1f, 5, 0.1f}, {0.1f, -5, 0.1f}), 0, plane.normal, 0);

  CollisionShape copy;
  copy.Copy(s);
  // The source is released before the copy is used, so a copy that still shared buffers with it
  // would fail in the calls below.
  s.Release();
  copy.SetMatrix(&first, 0, nullptr);
  // Passes 1 where the second placement of s passed 0, so both values of the flag are covered.
  copy.SetMatrix(&second, 1, nullptr);
  Against(copy, ball);
  copy.Release();
}

void FuzzBspInput(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size) {
  static int inputs = 0;
  Housekeeping(platform, inputs);
  // Never deleted: g_bsp is given raw pointers to these objects, which must outlive their stay in
  // its table.
  static BspWorld* world = new BspWorld;
  // Starts from an empty tree and table whatever ran before, so the three pieces are not added on
  // top of older ones.
  g_bsp.Release();
  g_bsp.AddObject(world->grid_piece.get());
  g_bsp.AddObject(world->slab_piece.get());
  g_bsp.AddObject(world->ball_piece.get());
  if (!WriteFuzzFile("fuzz.bsp", data, size) || !g_bsp.LoadBSP("fuzz.bsp")) {
    // The pieces are already in the table at this point, so a failed load has to release them too.
    g_bsp.Release();
    return;
  }
  // The radii run from 0, a single point, to 1000, far beyond the other coordinates used here.
  const struct {
    Vec3 centre;
    float radius;
  } spheres[] = {{{0, 0, 0}, 1}, {{0.5f, 0.2f, -0.5f}, 0.3f}, {{-3, 1, 2}, 5}, {{0, 0, 0}, 1000}, {{7, -7, 7}, 0}};
  for (const auto& q : spheres) {
    int leaves[BSPTree::kMaxLeavesOut];
    int n = 0;
    // GetLeaves is told no capacity, so the array must have kMaxLeavesOut entries. The two
    // collectors below are passed their limits.
    g_bsp.GetLeaves(q.centre, q.radius, leaves, &n);
    BSPTree::GroupEntry groups[TaskObject::kMaxStageGroups];
    int group_count = 0;
    g_bsp.CollectPolygonGroups(leaves, n, groups, &group_count, TaskObject::kMaxStageGroups);
    TaskObject* objects[TaskObject::kMaxStageObjects];
    int object_count = 0;
    g_bsp.CollectObjects(leaves, n, objects, &object_count, TaskObject::kMaxStageObjects);
    g_sink = g_sink + static_cast<float>(n + group_count + object_count);
  }
  SweptBody& item = *world->item;
  item.position = {0.2f, 0.3f, 0.1f};
  item.PlaceAll(0);
  g_sink = g_sink + static_cast<float>(g_bsp.RegisterObject(&item));

  SweptBody& walker = *world->walker;
  // The bodies persist between inputs and a hit may have moved them, so the position is set again
  // before each pass.
  walker.position = {0.3f, 0.4f, 0.2f};
  walker.PlaceAll(0);
  walker.StepTo({0.35f, -0.1f, 0.25f});
  // Emptied for each input, or the records would pile up over a long run.
  walker.seen.clear();
  walker.CheckStageHit();
  // Entered into its leaves only after its own stage check, so the player's check below runs with
  // the walker among the dynamic objects.
  for (int i = 0; i < walker.leaf_count; ++i) g_bsp.AddDynamicObject(walker.leaves[i], &walker);

  SweptBody& player = *world->player;
  player.position = {-0.2f, 1.0f, 0.4f};
  player.PlaceAll(0);
  player.StepTo({-0.1f, 0.2f, 0.3f});
  player.seen.clear();
  player.CheckStageHit();
  g_sink = g_sink + static_cast<float>(walker.seen.size() + player.seen.size());
  g_bsp.ClearDynamicObjects();
  g_bsp.Release();
}

std::vector<std::pair<std::string, std::string>> ColfSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&seeds](const char* name, const ColSpec& spec) {
    seeds.push_back({FileName(name, ".col"), EncodeCol(spec).str()});
  };
  add("unit box", UnitBox(0, 1));
  add("unit box not rotating", UnitBox(1000, 0));
  add("tetrahedron", Tetrahedron());
  add("floor slab", FloorSlab());
  add("big slab", BigSlab());
  add("thin plate", ThinPlate());
  add("two triangle quad", TwoTriangleQuad());
  add("grid floor", GridFloor(1000, 4, 3, 1.0f, -2, -1.5f));
  add("sphere without lines", ColSphere(3000, {0, 1, 0}, 0.5f));
  add("sphere with lines", ColSphere(500, {0, 0, 0}, 1.0f, {{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}}}, 0));
  // One face is left without corners and the other with two, both short of the three a triangle
  // needs.
  ColSpec inert = TwoTriangleQuad();
  inert.faces[0].refs.clear();
  inert.faces[1].refs.resize(2);
  add("faces of 0 and 2 corners", inert);
  ColSpec kind3 = UnitBox();
  kind3.kind = 3;
  add("kind 3", kind3);
  for (const ColBreak& b : ColBoxBreaks()) {
    // Each edit gets a fresh box, so the breaks don't add up.
    ColSpec spec = UnitBox();
    b.edit(spec);
    add(b.name, spec);
  }
  const Bytes box = EncodeCol(UnitBox());
  seeds.push_back({"wrong_magic.col", box.flipped_magic().str()});
  for (const size_t cut : {3u, 4u, 17u, 60u, 150u, 300u}) {
    seeds.push_back({"cut_" + std::to_string(cut) + ".col", box.truncate(cut).str()});
  }
  return seeds;
}

std::vector<std::pair<std::string, std::string>> BspSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&seeds](const char* name, const BspBuilder& b) {
    seeds.push_back({FileName(name, ".bsp"), b.Encode().str()});
  };
  add("sample tree", SampleTree());
  add("one leaf", OneLeafTree({{0, {0, 1, 2, 3, 4, 5, 6, 7}, {}}, {1, {1, 0}, {}}, {2, {0}, {}}}));
  add("split", SplitTree({0, 1, 0}, -0.1f, {{0, {3, 4}, {}}}, {{1, {1}, {}}, {-1, {2}, {}}, {50, {0}, {}}}));
  add("kd grid", KdTree(GridFloor(1000, 4, 4, 1.0f, -2, -2), 6, [](int f) { return f % 3 == 0 ? 0 : 1; }));
  BspBuilder chain;
  const int p = chain.plane({0, 1, 0}, 0);
  // Both children of each node are the next node: 0 leads to 1 twice, and 11 to 12 twice. A walk
  // that enters both sides without remembering nodes would reach the one leaf 2^12 = 4096 times.
  for (int i = 0; i < 12; ++i) chain.inner(p, i + 1, i + 1);
  // Must follow the loop, as the last inner node refers to index 12.
  chain.leafNode(chain.leaf({{0, {0, 1}, {}}}));
  add("shared children", chain);
  add("empty", BspBuilder{});
  for (const BspBreak& b : SampleTreeBreaks()) {
    BspBuilder tree = SampleTree();
    b.edit(tree);
    add(b.name, tree);
  }
  const Bytes whole = SampleTree().Encode();
  for (const size_t cut : {3u, 4u, 30u, 60u, 100u, 150u}) {
    seeds.push_back({"cut_" + std::to_string(cut) + ".bsp", whole.truncate(cut).str()});
  }
  return seeds;
}

}  // namespace testsupport
