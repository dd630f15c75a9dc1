// The collision passes and their resolution: the hit list, the stage pass
// against BSP leaves, the object pass, both resolutions, the order of the
// passes in the task manager's update, and the leaf assignment of items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/bsp_tree.h"
#include "engine/task.h"
#include "engine/task_object.h"
#include "engine/vector3.h"
#include "support/bsp_test.h"
#include "support/bsp_writer.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using namespace testsupport;

const float kInf = std::numeric_limits<float>::infinity();

// Builds a stage by hand: Piece fills the object table of g_bsp, Tree loads a one-leaf tree whose
// groups name the pieces by index, and Body makes the moving side. A test then gives the body a
// motion with StepTo and runs CheckStageHit or CheckObjectHit on it; the body's seen list keeps
// the records its handler was given.
class CollisionPassTest : public BspTest {
 protected:
  // The file name counts the shapes, so each load has a file of its own. EXPECT is used because
  // ASSERT cannot return from a function that has a result.
  const CollisionShape& Shape(const ColSpec& spec) {
    shapes_.emplace_back();
    EXPECT_EQ(LoadColSpec(shapes_.back(), spec, "s" + std::to_string(shapes_.size()) + ".col"), 1);
    return shapes_.back();
  }
  const CollisionShape& Ball(float r, int code = 0) {
    shapes_.emplace_back();
    CollisionShape& s = shapes_.back();
    s.kind = kShapeSphere;
    s.rotates = 1;
    s.attribute_code = code;
    s.local_radius = r;
    s.world_radius = r;
    return s;
  }
  // A stage piece in the object table (its index is its id).
  StagePiece* Piece(const ColSpec& spec, Vec3 at = {0, 0, 0}) {
    pieces_.push_back(std::make_unique<StagePiece>(Shape(spec), at));
    g_bsp.AddObject(pieces_.back().get());
    return pieces_.back().get();
  }
  void Tree(std::vector<BspGroupSpec> groups) {
    WriteFixture("stage.bsp", OneLeafTree(std::move(groups)).Encode().str());
    ASSERT_EQ(g_bsp.LoadBSP("stage.bsp"), 1);
  }
  // Faces(6) gives 0 to 5, which is every face of a slab; 6 is already out of range.
  static std::vector<int32_t> Faces(int n) {
    std::vector<int32_t> f;
    for (int i = 0; i < n; ++i) f.push_back(i);
    return f;
  }
  // A sphere body of radius r at `at`, placed once (no motion yet).
  std::unique_ptr<SweptBody> Body(uint8_t type, float r, Vec3 at, int code = 0) {
    auto b = std::make_unique<SweptBody>(type, std::vector<const CollisionShape*>{&Ball(r, code)});
    b->position = at;
    b->PlaceAll(0);
    return b;
  }

  // A deque, because the references handed out by Shape and Ball must stay valid while more shapes
  // are added; a growing vector would move them. The pieces are declared after the shapes and so
  // are destroyed before them.
  std::deque<CollisionShape> shapes_;
  std::vector<std::unique_ptr<StagePiece>> pieces_;
};

// ---- the hit list ----

TEST_F(CollisionPassTest, TheHitListIsSortedAndKeepsTheEightEarliest) {
  SweptBody o(3, {&Ball(1)});
  // own_volume serves as a tag here, so that records with equal times can be told apart.
  auto insert = [&o](float t, int tag) {
    HitRecord r;
    r.time = t;
    r.own_volume = tag;
    o.InsertHit(r);
  };
  auto tags = [&o] {
    std::vector<int> out;
    for (int i = 0; i < o.hit_count; ++i) out.push_back(o.hits[i].own_volume);
    return out;
  };
  insert(0.5f, 1);
  insert(0.5f, 2);  // equal: after the first
  EXPECT_EQ(tags(), (std::vector<int>{1, 2}));
  insert(0.5f, 3);  // equal again: the search meets the run and goes in front
  EXPECT_EQ(tags(), (std::vector<int>{3, 1, 2}));
  o.hit_count = 0;
  const float times[] = {0.9f, 0.1f, 0.7f, 0.3f, 0.5f, 0.8f, 0.2f, 0.6f, 0.4f, 0.05f};
  // The first eight inserts fill the list. Tag 8 (0.4) then pushes out tag 0 (0.9), and tag 9
  // (0.05) pushes out tag 5 (0.8), which leaves 0.7 as the latest.
  for (int i = 0; i < 10; ++i) insert(times[i], i);
  EXPECT_EQ(o.hit_count, 8);
  EXPECT_EQ(tags(), (std::vector<int>{9, 1, 6, 3, 8, 4, 7, 2}));
  insert(0.95f, 99);  // later than all eight: dropped
  EXPECT_EQ(o.hits[7].own_volume, 2);
  o.hit_count = 0;
  // A NaN compares false with every number, so kept as it is it would break the sorted order that
  // the search relies on. Stored as +inf it goes to the end, behind even the 10000.0 of an overlap
  // without a time, and the real +inf lands after it as an equal.
  insert(std::numeric_limits<float>::quiet_NaN(), 1);
  insert(kInf, 2);
  insert(0.3f, 3);
  insert(10000.0f, 4);
  EXPECT_EQ(tags(), (std::vector<int>{3, 4, 1, 2}));
  EXPECT_TRUE(std::isinf(o.hits[2].time)) << "a time that is no number is stored as +inf";
}

// ---- the stage pass, by hand ----

TEST_F(CollisionPassTest, ASphereFallsOntoTheFloorAndStays) {
  Piece(BigSlab(1000));
  Tree({{0, Faces(6), {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->policy = HitPolicy::kRespond;
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 1u);
  const HitRecord& r = ball->seen[0];
  // The slab's top is at y 0, so a ball of radius 1 touches it with its centre at y 1: 2 of the
  // 2.5 units travelled, or 0.8.
  EXPECT_NEAR(r.time, 0.8f, 1e-5f);
  ExpectVec(r.hit_normal, 0, 1, 0);
  EXPECT_EQ(r.other, pieces_[0].get());
  EXPECT_EQ(r.other_volume, 0);
  EXPECT_EQ(r.own_volume, 0);
  EXPECT_EQ(r.group, 0);
  EXPECT_EQ(r.face, 1);
  EXPECT_NEAR(ball->position.y, 1.0f, 1e-5f);
  EXPECT_EQ(ball->hit_count, 0);
  EXPECT_EQ(ball->contact_count, 0);
  EXPECT_EQ(ball->leaf_count, 1);
  // Each frame starts in contact and pushes 0.5 into the floor, so an error in the response would
  // add up over the frames as sinking or drift.
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    ball->StepTo({0, ball->position.y - 0.5f, 0});
    ball->CheckStageHit();
    EXPECT_NEAR(ball->position.y, 1.0f, 1e-5f);
  }
}

TEST_F(CollisionPassTest, ASphereAgainstAWall) {
  Piece(ColBox(1000, 0, {5, -5, -5}, {6, 5, 5}));
  Tree({{0, Faces(6), {}}});
  auto ball = Body(2, 0.5f, {3, 0, 0});
  ball->policy = HitPolicy::kRespond;
  ball->StepTo({4.8f, 0, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 1u);
  // The wall's near side is x 5, so the centre stops at 4.5: 1.5 of the 1.8 units travelled.
  EXPECT_NEAR(ball->seen[0].time, 1.5f / 1.8f, 1e-5f);
  ExpectVec(ball->seen[0].hit_normal, -1, 0, 0);
  // The plane satisfies normal * p + d = 0: with normal (-1, 0, 0) and a point at x 5, d is +5.
  EXPECT_NEAR(ball->seen[0].plane_d, 5.0f, 1e-5f);
  EXPECT_NEAR(ball->position.x, 4.5f, 1e-5f);
}

TEST_F(CollisionPassTest, AnItemFaceGivesOverlapAlone) {
  Piece(BigSlab(3000));
  Tree({{0, Faces(6), {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 1u);
  // The same fall gives 0.8 on a slab with code 1000. With code 3000 the record still names its
  // group but has no time, normal, plane or face, so a handler must not use it to place the body.
  EXPECT_EQ(ball->seen[0].time, 10000.0f);
  ExpectVec(ball->seen[0].hit_normal, 0, 0, 0);
  EXPECT_EQ(ball->seen[0].plane_d, 0.0f);
  EXPECT_EQ(ball->seen[0].face, -1);
  EXPECT_EQ(ball->seen[0].group, 0);
}

TEST_F(CollisionPassTest, ABoxComesToRestOnTheSlab) {
  Piece(BigSlab(1000));
  Tree({{0, Faces(6), {}}});
  SweptBody box(2, {&Shape(UnitBox(0, 1))});
  box.policy = HitPolicy::kRespond;
  box.position = {0, 0.3f, 0};
  box.PlaceAll(0);
  box.StepTo({0, -0.2f, 0});
  box.CheckStageHit();
  ASSERT_GE(box.seen.size(), 1u);
  // The box's underside is at its position, so it meets y 0 after 0.3 of the 0.5 units travelled.
  EXPECT_NEAR(box.seen[0].time, 0.6f, 1e-5f);
  EXPECT_EQ(box.seen[0].face, 1);
  EXPECT_NEAR(box.position.y, 0.0f, 1e-5f);
  // Resting there, it is not reported.
  box.seen.clear();
  box.StepTo(box.position);
  box.CheckStageHit();
  EXPECT_TRUE(box.seen.empty());
}

TEST_F(CollisionPassTest, AStuckBoxMakesNoContact) {
  Piece(BigSlab(1000));
  Tree({{0, Faces(6), {}}});
  SweptBody box(2, {&Shape(UnitBox(0, 1))});
  box.policy = HitPolicy::kTouch;
  // The box starts 0.1 below the slab's top and slides sideways, so the motion never crosses the
  // top face and no time can be found. The normal then holds the way out, 0.1 upwards, and is not
  // of unit length.
  box.position = {0, -0.1f, 0};
  box.PlaceAll(0);
  std::vector<int> contacts;
  // contact_count is read inside the handler, since after the pass it would be back at 0. It stays
  // 0 at the second call too: a response to a hit without a time adds no contact.
  box.on_hit = [&](int) { contacts.push_back(box.contact_count); };
  box.StepTo({0.2f, -0.1f, 0});
  box.CheckStageHit();
  ASSERT_EQ(box.seen.size(), 2u);  // the same record once more after the rebuild, then the group is struck
  EXPECT_EQ(box.seen[0].time, 10000.0f);
  ExpectVec(box.seen[0].hit_normal, 0, 0.1f, 0);
  EXPECT_EQ(box.seen[0].face, -1);
  EXPECT_EQ(contacts, (std::vector<int>{0, 0}));
}

TEST_F(CollisionPassTest, NineMovingResponsesEndInUndoMove) {
  // Twelve equal slabs are all hit at time 0.8, more than the eight places of the hit list, so a
  // ninth group can turn up just because the list is rebuilt after a response. The ninth response
  // ends the pass with one UndoMove, and the remaining groups are not delivered.
  for (int i = 0; i < 12; ++i) Piece(BigSlab(1000));
  std::vector<BspGroupSpec> groups;
  for (int i = 0; i < 12; ++i) groups.push_back({i, Faces(6), {}});
  Tree(groups);
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->policy = HitPolicy::kTouch;
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  EXPECT_EQ(ball->seen.size(), 9u);
  EXPECT_EQ(ball->undo_moves, 1);
  std::vector<int> groups_seen;
  for (const HitRecord& r : ball->seen) groups_seen.push_back(r.group);
  // std::unique finds neighbours alone, so the groups are sorted first; records with equal times
  // need not come in group order.
  std::sort(groups_seen.begin(), groups_seen.end());
  EXPECT_EQ(std::unique(groups_seen.begin(), groups_seen.end()), groups_seen.end()) << "each group once";
  EXPECT_EQ(ball->hit_count, 0);
  EXPECT_EQ(ball->contact_count, 0);
}

TEST_F(CollisionPassTest, AHandlerThatNeverMovesSeesEveryRecordOnce) {
  Piece(ColBox(1000, 0, {-5, -1, -5}, {5, 0.2f, 5}));
  Piece(BigSlab(1000));
  Piece(ColBox(1000, 0, {-5, -1, -5}, {5, -0.3f, 5}));
  Tree({{0, Faces(6), {}}, {1, Faces(6), {}}, {2, Faces(6), {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  // With no policy set the handler leaves the ball where it is, so nothing is rebuilt and the
  // first list is delivered to its end. The tops at 0.2, 0 and -0.3 stop the centre at 1.2, 1 and
  // 0.7, which gives 1.8, 2 and 2.3 of the 2.5 units travelled.
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 3u);
  EXPECT_NEAR(ball->seen[0].time, 0.72f, 1e-5f);
  EXPECT_NEAR(ball->seen[1].time, 0.8f, 1e-5f);
  EXPECT_NEAR(ball->seen[2].time, 0.92f, 1e-5f);
  EXPECT_EQ(ball->seen[0].group, 0);
  EXPECT_EQ(ball->seen[2].group, 2);
  EXPECT_EQ(ball->undo_moves, 0);
}

TEST_F(CollisionPassTest, StruckFacesAndGroups) {
  // Object 0: two floors, face 0 at y 0.2 (time 0.72) and face 1 at y -0.3
  // (0.92); object 1: one floor at y 0 (0.8). Group 0 lists both faces of
  // object 0, group 1 object 1's face.
  auto tri = [](float y) { return std::vector<Vec3>{{-2, y, -2}, {0, y, 2}, {2, y, -2}}; };
  std::vector<Vec3> two = tri(0.2f);
  for (const Vec3& v : tri(-0.3f)) two.push_back(v);
  Piece(ColMesh(1000, 0, two, {{0, 1, 2}, {3, 4, 5}}));
  Piece(ColMesh(1000, 0, tri(0.0f), {{0, 1, 2}}));
  Tree({{0, {0, 1}, {}}, {1, {0}, {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->policy = HitPolicy::kTouch;
  std::vector<std::vector<int>> lists;  // (group, face) pairs of the list at each OnHit
  // Each record is written as group * 10 + face, so 10 is face 0 of group 1 and 1 is face 1 of
  // group 0.
  ball->on_hit = [&](int) {
    std::vector<int> l;
    for (int i = 0; i < ball->hit_count; ++i) l.push_back(ball->hits[i].group * 10 + ball->hits[i].face);
    lists.push_back(l);
  };
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  // Face 1 of group 0 gets into the second list but is not delivered: the response to group 1
  // comes first and causes another rebuild, which leaves the whole of group 0 out.
  ASSERT_EQ(ball->seen.size(), 2u);
  EXPECT_EQ(lists[0], (std::vector<int>{0, 10}));  // a sphere reports the first face of a group it touches
  EXPECT_EQ(lists[1], (std::vector<int>{10, 1}));  // the first rebuild offers face 1 of group 0 (0.92)
  EXPECT_EQ(ball->seen[1].group, 1);               // and no later rebuild does
}

TEST_F(CollisionPassTest, AFaceListedTwiceIsStruckEverywhere) {
  Piece(BigSlab(1000));
  Piece(ColBox(1000, 0, {-5, -1, -5}, {5, -0.3f, 5}));
  // A struck face is known by its number and not by its place in the group. Were it the place, the
  // second entry would come back in the first rebuild, as face 1 does in the test above.
  Tree({{0, {1, 1}, {}}, {1, Faces(6), {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->policy = HitPolicy::kTouch;
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 2u);
  EXPECT_EQ(ball->seen[0].group, 0);
  EXPECT_EQ(ball->seen[1].group, 1) << "the second entry of face 1 is not offered again";
}

TEST_F(CollisionPassTest, LeafObjectsOfThePlayer) {
  Tree({});
  auto player = Body(3, 1.0f, {0, 0, 0});
  auto first = Body(8, 0.5f, {0.5f, 0, 0}, 3000);
  auto second = Body(8, 0.5f, {-0.5f, 0, 0}, 3001);
  auto far = Body(8, 0.5f, {9, 0, 0}, 3000);
  ASSERT_EQ(g_bsp.AddStaticObject(0, first.get()), 1);
  ASSERT_EQ(g_bsp.AddStaticObject(0, far.get()), 1);
  ASSERT_EQ(g_bsp.AddDynamicObject(0, second.get()), 1);
  // Plays an item being picked up: the handler switches the item off, then ReapplyMatrix makes the
  // pass rebuild its list. The rebuild must leave out the first item and still find the second,
  // which sits in the dynamic list. The far item, 9 away, is in the leaf but out of reach.
  player->on_hit = [&](int i) {
    if (player->hits[i].other == first.get()) {
      first->active = 0;  // collected
      player->ReapplyMatrix();
    }
  };
  player->StepTo({0, 0, 0});
  player->CheckStageHit();
  ASSERT_EQ(player->seen.size(), 2u);
  EXPECT_EQ(player->seen[0].other, first.get());
  EXPECT_EQ(player->seen[1].other, second.get()) << "the inactive item is skipped by the rebuild";
  EXPECT_EQ(player->seen[1].group, -1);
  EXPECT_EQ(player->seen[1].face, -1);
  // Only the player meets the objects of the leaves.
  first->active = 1;
  auto walker = Body(2, 1.0f, {0, 0, 0});
  walker->CheckStageHit();
  EXPECT_TRUE(walker->seen.empty());
}

TEST_F(CollisionPassTest, WhatTheStagePassSkips) {
  Piece(BigSlab(1000));
  class Bare final : public TaskObject {
   public:
    int Move() override { return 1; }
    int Draw() override { return 1; }
  } bare;
  g_bsp.AddObject(&bare);  // id 1: no volumes
  // The table holds ids 0 and 1. Group 0 names the missing id 5, group 1 the id -1 and group 2 an
  // object without volumes. In group 3 the face numbers 6, -1 and 1000 are out of range, so face 1
  // of the slab is the one hit left.
  Tree({{5, {1}, {}}, {-1, {1}, {}}, {1, {1}, {}}, {0, {6, -1, 1000, 1}, {}}});
  auto ball = Body(2, 1.0f, {0, 3, 0});
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  ASSERT_EQ(ball->seen.size(), 1u);
  EXPECT_EQ(ball->seen[0].group, 3);
  EXPECT_EQ(ball->seen[0].face, 1);

  struct Case {
    const char* name;
    std::function<void(SweptBody&)> edit;
  };
  const Case cases[] = {
      {"collides clear", [](SweptBody& b) { b.collides = 0; }},
      {"no base sphere", [](SweptBody& b) { b.DirectSetBaseCollision(nullptr); }},
      {"no volumes", [](SweptBody& b) { b.DirectSetCollision(0, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The step crosses the slab and ends on the flyer's position, so without the edit both passes
    // would have something to record.
    auto other = Body(3, 1.0f, {0, 3, 0});
    c.edit(*other);
    other->StepTo({0, 0.5f, 0});
    other->CheckStageHit();
    auto flyer = Body(7, 1.0f, {0, 0.5f, 0});
    other->CheckObjectHit(flyer.get());
    EXPECT_TRUE(other->seen.empty());
    EXPECT_EQ(other->hit_count, 0);
  }
  // The ball stands at y 0.5 and still reaches into the slab, so distance cannot explain the empty
  // result.
  pieces_[0]->active = 0;
  ball->seen.clear();
  ball->StepTo({0, 0.5f, 0});
  ball->CheckStageHit();
  EXPECT_TRUE(ball->seen.empty()) << "an inactive stage object";
}

// ---- the object pass ----

TEST_F(CollisionPassTest, ObjectResolutionRetests) {
  struct Case {
    const char* name;
    int retest_limit;
    bool mesh_enemy;  // a non-level mesh gives no time: its retests give 10000.0
    size_t on_hits;
    int undo_moves;
  };
  // The two balls overlap by 0.5 and kTouch does not part them, so each retest meets them again:
  // OnHit runs once plus once per retest, 2 for limit 1 and 3 for limit 2, and UndoMove follows
  // when the retests are used up. Against the mesh the retest has no time and brings no second
  // OnHit, but the move is still undone. With limit 0 the overlap is left standing.
  const Case cases[] = {
      {"the player: a timed retest, then still overlapping", 1, false, 2, 1},
      {"the player: a retest without time runs the same check", 1, true, 1, 1},
      {"the camera's limit 0 never retests", 0, false, 1, 0},
      {"two retests", 2, false, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto self = Body(3, 1.0f, {0, 0, 0});
    self->retest_limit = c.retest_limit;
    self->policy = HitPolicy::kTouch;
    std::unique_ptr<SweptBody> enemy;
    if (c.mesh_enemy) {
      enemy = std::make_unique<SweptBody>(7, std::vector<const CollisionShape*>{&Shape(UnitBox(500, 1))});
      enemy->position = {0.8f, -0.5f, 0};
      enemy->PlaceAll(0);
    } else {
      enemy = Body(7, 1.0f, {1.5f, 0, 0}, 500);
    }
    self->StepTo({0, 0, 0});
    EXPECT_EQ(self->CheckObjectHit(enemy.get()), 1);
    EXPECT_EQ(self->seen.size(), c.on_hits);
    EXPECT_EQ(self->undo_moves, c.undo_moves);
    EXPECT_EQ(self->hit_count, 0);
    EXPECT_EQ(self->contact_count, 0);
  }
}

TEST_F(CollisionPassTest, ObjectRebuildsSkipContacts) {
  auto camera = Body(4, 1.0f, {0, 0, 0});
  camera->policy = HitPolicy::kTouch;
  auto a = Body(1, 1.0f, {1, 0, 0}, 1000);
  auto b = Body(1, 1.0f, {-1, 0, 0}, 1000);
  auto gone = Body(1, 1.0f, {0, 1, 0}, 1000);
  gone->active = 0;
  // The pass walks a chain of next pointers from the object it is given. The inactive one sits in
  // the middle, so the pass has to go on past it to reach b.
  a->next = gone.get();
  gone->next = b.get();
  std::vector<int> contacts;
  camera->on_hit = [&](int) { contacts.push_back(camera->contact_count); };
  camera->StepTo({0, 0, 0});
  camera->CheckObjectHit(a.get());
  ASSERT_EQ(camera->seen.size(), 2u);
  EXPECT_EQ(camera->seen[0].other, a.get());
  EXPECT_EQ(camera->seen[1].other, b.get());
  EXPECT_EQ(camera->seen[0].group, -1);
  // The response to a adds a contact, and the rebuild leaves a out, so b is delivered with
  // contact_count 1.
  EXPECT_EQ(contacts, (std::vector<int>{0, 1}));
  // Without responses every record once, in order; itself is skipped.
  auto still = Body(4, 1.0f, {0, 0, 0});
  b->next = still.get();
  still->StepTo({0, 0, 0});
  still->CheckObjectHit(a.get());
  ASSERT_EQ(still->seen.size(), 2u);
  EXPECT_EQ(still->seen[1].other, b.get());
  EXPECT_EQ(still->CheckObjectHit(nullptr), 1);
  // still was declared last and is destroyed first, so b must not go on pointing at it.
  b->next = nullptr;
  a->next = nullptr;
}

// ---- through the task manager ----

TEST_F(CollisionPassTest, ThePassesRunInTheUpdatesOrder) {
  const StagePiece* floor = Piece(ColBox(1000, 0, {-50, -1, -50}, {50, 0, 50}));
  Tree({{0, Faces(6), {}}});
  std::vector<std::string> log;
  auto task = std::make_unique<Task>();
  // All bodies write to one log, which shows the order between them and not just within each. The
  // balls at y 0.5 dip 0.5 into the floor; the scenery at y 2 stays clear of it but is 1.5 from
  // the camera, within the summed radii of 2.
  auto make = [&](const char* name, uint8_t type, Vec3 at) {
    auto b = Body(type, 1.0f, at, type == 1 ? 1000 : 500);
    b->name = name;
    b->log = &log;
    task->SetTask(b.get());
    return b;
  };
  auto scenery = make("scenery", 1, {-20, 2, 0});
  auto enemy = make("enemy", 2, {0, 0.5f, 0});
  auto player = make("player", 3, {20, 0.5f, 0});
  auto flyer = make("flyer", 7, {20.5f, 0.5f, 0});
  auto camera = make("camera", 4, {-20, 0.5f, 0});
  task->SetMode(0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    log.clear();
    for (SweptBody* b : {scenery.get(), enemy.get(), player.get(), flyer.get(), camera.get()}) b->seen.clear();
    ASSERT_EQ(task->Update(), 1);
    // The camera moves after the enemy and the player have had their hits resolved, so it sees
    // their final positions for the frame. For the player and the camera the object pass comes
    // before the stage pass: the flyer and the scenery are met before the floor.
    EXPECT_EQ(
        log, (std::vector<std::string>{"scenery.Move", "enemy.Move", "player.Move", "flyer.Move", "enemy.OnHit",
                                       "player.OnHit", "player.OnHit", "camera.Move", "camera.OnHit", "camera.OnHit"}));
    ASSERT_EQ(player->seen.size(), 2u);
    EXPECT_EQ(player->seen[0].other, flyer.get());
    EXPECT_EQ(player->seen[1].other, floor);
    ASSERT_EQ(camera->seen.size(), 2u);
    EXPECT_EQ(camera->seen[0].other, scenery.get());
    EXPECT_EQ(camera->seen[1].other, floor);
    EXPECT_TRUE(flyer->seen.empty()) << "list 7 has no stage pass";
  }
  // The unique_ptrs own these bodies, so they have to leave the task's lists before the test ends.
  // Release would not do here: it deletes the objects it holds, as the next test shows.
  task->RemoveAllOfType(1);
  task->RemoveAllOfType(2);
  task->Clear();
}

// Counted outside the items, since they are gone by the time the test checks.
int g_items_deleted = 0;

class CountedItem final : public SweptBody {
 public:
  using SweptBody::SweptBody;
  ~CountedItem() override { ++g_items_deleted; }
};

TEST_F(CollisionPassTest, ItemsARefusedLeafLeavesAreDeletedWithTheStage) {
  Tree({});
  const CollisionShape& ball = Ball(0.5f, 3000);
  auto task = std::make_unique<Task>();
  std::vector<CountedItem*> items;
  for (int i = 0; i < 33; ++i) {
    // A plain new, because the task takes the item over and deletes it in Release.
    auto* item = new CountedItem(8, {&ball});
    item->position = {static_cast<float>(i), 0, 0};
    item->PlaceAll(0);
    ASSERT_EQ(task->SetTask(item), 1);
    items.push_back(item);
  }
  // All 33 items fall into the single leaf, which has 32 static places, so the last one is
  // refused.
  task->AssignToBspLeaves();
  EXPECT_EQ(g_bsp.static_counts[0], 32);
  CountedItem* refused = items.back();
  EXPECT_EQ(refused->registered, 0);
  for (int i = 0; i < 32; ++i) EXPECT_NE(g_bsp.leaves[0].static_objects[i], refused);
  // The refused item has left list 8, whose last entry is now the one before it, but the task must
  // still own it: the count of 33 below includes it, and a lost item would give 32.
  EXPECT_EQ(task->Last(8), items[31]);
  // Reset just before Release, so that the count covers the deletions made there and no earlier
  // ones.
  g_items_deleted = 0;
  task->Release();
  EXPECT_EQ(g_items_deleted, 33);
}

}  // namespace
