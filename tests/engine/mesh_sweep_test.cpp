// The swept test of two meshes, worked by hand: a box B swept against a
// level piece A, in the full form (every face of A) and the face-list form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/vector3.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using namespace testsupport;

struct Result {
  int hit = 0;
  float time = CollisionShape::kStuckTime;
  Vec3 normal = {0, 0, 0};
  float d = 0.0f;
  int face = -1;
};

class MeshSweepTest : public TempDirTest {
 protected:
  // A placed once at `at`; B (a unit box, bottom at its origin) from `from` to `to`.
  void Set(const ColSpec& a_spec, Vec3 from, Vec3 to, Vec3 at = {0, 0, 0}) {
    ASSERT_EQ(LoadColSpec(a, a_spec, "a.col"), 1);
    ASSERT_EQ(LoadColSpec(b, UnitBox(0, 1), "b.col"), 1);
    PlaceShape(a, at, 0);
    PlaceShape(b, from, 0);
    PlaceShape(b, to, 0);
  }
  Result Full(const Vec3* hint = nullptr) {
    Result r;
    r.hit = a.CheckHit(b, &r.time, &r.normal, &r.d, hint);
    return r;
  }
  Result List(std::vector<int> faces) {
    Result r;
    r.hit = a.CheckFaceListHit(faces.data(), static_cast<int>(faces.size()), b, &r.face, &r.time, &r.normal, &r.d);
    return r;
  }
  std::vector<int> AllFaces() const {
    std::vector<int> f;
    for (int i = 0; i < a.face_count; ++i) f.push_back(i);
    return f;
  }

  CollisionShape a, b;
};

TEST_F(MeshSweepTest, ABoxFallingOntoASlab) {
  Set(BigSlab(), {0, 0.3f, 0}, {0, -0.2f, 0});
  for (const Result& r : {Full(), List(AllFaces()), List({1}), List({5, 1, 1, -1, 40})}) {
    EXPECT_EQ(r.hit, 1);
    EXPECT_NEAR(r.time, 0.6f, 1e-5f);
    ExpectVec(r.normal, 0, 1, 0);
    EXPECT_NEAR(r.d, 0.0f, 1e-6f);
  }
  EXPECT_EQ(List({1}).face, 1);
  EXPECT_EQ(a.CheckHit(b, nullptr, nullptr, nullptr, nullptr), 1) << "overlap alone";
  EXPECT_EQ(List({0, 2, 3, 4, 5}).hit, 0) << "the top is the only face pierced";
  const Vec3 up = {0, 1, 0};
  EXPECT_EQ(Full(&up).hit, 0) << "the hint normal leaves the top out";
}

TEST_F(MeshSweepTest, ARestingBoxIsNotReported) {
  Set(BigSlab(), {1, 0, 1}, {1, 0, 1});
  EXPECT_EQ(Full().hit, 0);
  EXPECT_EQ(List(AllFaces()).hit, 0);
  Set(BigSlab(), {1, 0, 1}, {1.3f, 0, 1});  // sliding along it
  EXPECT_EQ(Full().hit, 0);
}

TEST_F(MeshSweepTest, StuckFromTheStartGivesAPushOut) {
  Set(BigSlab(), {0, -0.1f, 0}, {0.2f, -0.1f, 0});
  const Result full = Full();
  EXPECT_EQ(full.hit, 1);
  EXPECT_EQ(full.time, CollisionShape::kStuckTime);
  ExpectVec(full.normal, 0, 0.4f, 0);  // four piercing edges, each 0.1 back
  EXPECT_EQ(full.d, 0.0f) << "no plane with a push";
  const Result list = List(AllFaces());
  EXPECT_EQ(list.hit, 1);
  EXPECT_EQ(list.time, CollisionShape::kStuckTime);
  ExpectVec(list.normal, 0, 0.1f, 0);  // the last edge's step
  EXPECT_EQ(list.face, -1);
}

TEST_F(MeshSweepTest, AFaceTheCentreStartedBehindGivesNoTime) {
  // Rising out of the slab: the top's plane had B's centre behind it.
  Set(BigSlab(), {0, -0.6f, 0}, {0, -0.5f, 0});
  const Result r = Full();
  EXPECT_EQ(r.hit, 1);
  EXPECT_EQ(r.time, CollisionShape::kStuckTime);
  ExpectVec(r.normal, 0, 2.0f, 0);
  EXPECT_EQ(List(AllFaces()).time, CollisionShape::kStuckTime);
}

TEST_F(MeshSweepTest, TunnellingThroughAThinPlate) {
  Set(ThinPlate(), {0, 1.5f, 0}, {0, -1.5f, 0});
  for (const Result& r : {Full(), List(AllFaces())}) {
    EXPECT_EQ(r.hit, 1);
    EXPECT_NEAR(r.time, (1.5f - 0.005f) / 3.0f, 1e-5f);  // 0.4983
    ExpectVec(r.normal, 0, 1, 0);
    EXPECT_NEAR(r.d, -0.005f, 1e-6f);
  }
  EXPECT_EQ(List(AllFaces()).face, 1);
  // Moving no farther than its shortest edge it cannot have passed through.
  Set(ThinPlate(), {0, 1.2f, 0}, {0, 0.2f, 0});
  EXPECT_EQ(Full().hit, 0);
}

TEST_F(MeshSweepTest, EdgeAgainstEdge) {
  // B slides in -x with its bottom inside A's top, off A's +x side onto it:
  // the vertical edges at x 1.9 sweep over A's top edge at x 2.
  Set(ColBox(1000, 0, {0, -1, -2}, {2, 0, 2}), {1.8f, -0.2f, 0}, {1.4f, -0.2f, 0});
  for (const Result& r : {Full(), List(AllFaces()), List({1})}) {
    EXPECT_EQ(r.hit, 1);
    EXPECT_NEAR(r.time, 0.75f, 1e-5f);
    ExpectVec(r.normal, 1, 0, 0);
    EXPECT_NEAR(r.d, -2.0f, 1e-5f);
    EXPECT_EQ(r.face, -1);
  }
}

TEST_F(MeshSweepTest, NearlyParallelEdgesGiveNoTime) {
  // The stuck box of above, with a long edge in A almost parallel to one of
  // B's vertical edges, crossing that edge's swept plane inside its quad.
  ColSpec slab = BigSlab();
  const int first = static_cast<int>(slab.vertices.size());
  slab.vertices.push_back({0.6f, -5, -0.501f});
  slab.vertices.push_back({0.6f, 5, -0.499f});
  slab.edges.push_back({first, first + 1});
  Set(slab, {0, -0.1f, 0}, {0.2f, -0.1f, 0});
  const Result r = Full();
  EXPECT_EQ(r.hit, 1);
  EXPECT_EQ(r.time, CollisionShape::kStuckTime) << "not time 0 with a zero normal";
  ExpectVec(r.normal, 0, 0.4f, 0);
}

TEST_F(MeshSweepTest, OnlyLevelPiecesGiveTimes) {
  ColSpec item = BigSlab(3000);
  Set(item, {0, 0.3f, 0}, {0, -0.2f, 0});
  const Result r = Full();
  EXPECT_EQ(r.hit, 1);
  EXPECT_EQ(r.time, CollisionShape::kStuckTime);
  ExpectVec(r.normal, 0, 0, 0);
  const Result tunnel = (Set(ThinPlate(500), {0, 1.5f, 0}, {0, -1.5f, 0}), Full());
  EXPECT_EQ(tunnel.hit, 1);
  EXPECT_EQ(tunnel.time, CollisionShape::kStuckTime);
}

TEST_F(MeshSweepTest, ALongFaceListMatchesTheFullForm) {
  // 32 floor faces: more than the list form keeps on its stack.
  Set(GridFloor(1000, 4, 4, 1.0f, -2, -2), {0.1f, 0.4f, 0.1f}, {0.3f, -0.1f, 0.2f});
  const Result full = Full();
  const Result list = List(AllFaces());
  ASSERT_EQ(full.hit, 1);
  EXPECT_EQ(list.hit, 1);
  EXPECT_EQ(list.time, full.time);
  ExpectVec(list.normal, full.normal.x, full.normal.y, full.normal.z, 0);
  EXPECT_NEAR(full.time, 0.8f, 1e-5f);
  // Faces away from the box only: nothing.
  EXPECT_EQ(List({0, 1, 30, 31}).hit, 0);
}

}  // namespace
