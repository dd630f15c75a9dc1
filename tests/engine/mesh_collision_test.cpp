// The tests with a mesh and a sphere or a segment, and the predicates they
// share with the swept mesh test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/task_object.h"
#include "engine/vector3.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using namespace testsupport;

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// A rotating sphere swept from `from` to `to`.
void Ball(CollisionShape& s, float r, Vec3 from, Vec3 to) {
  s.Clear();
  s.kind = kShapeSphere;
  s.rotates = 1;
  s.local_radius = r;
  // The shape is placed twice so that the first position becomes the previous one; the swept tests
  // work from this pair.
  PlaceShape(s, from, 0);
  PlaceShape(s, to, 0);
}

class MeshCollisionTest : public TempDirTest {
 protected:
  void Load(CollisionShape& s, const ColSpec& spec, Vec3 at = {0, 0, 0}, float yaw = 0.0f) {
    // The counter lives as long as the program, so two shapes loaded in one test get different
    // file names.
    static int n = 0;
    // A failed ASSERT leaves only this helper; the calling test goes on with a shape that was not
    // loaded.
    ASSERT_EQ(LoadColSpec(s, spec, "m" + std::to_string(n++) + ".col"), 1);
    PlaceShape(s, at, 0, yaw);
  }
};

// The plane y = 0 facing up, so a point's signed distance from it is simply its y.
const ColFace kFloor = {{0, 1, 0}, 0.0f, 0};

TEST_F(MeshCollisionTest, SegmentCrossesPlane) {
  struct Case {
    const char* name;
    float a, b;  // heights of the ends
    int strict, touching;
  };
  // The cases bracket the tolerance: 0.0004 counts as on the plane, 0.0006 does not. With both
  // ends on the plane there is no crossing, even when touching is allowed.
  const Case cases[] = {
      {"opposite sides", 1, -1, 1, 1},
      {"one end on the plane", 0, -1, 0, 1},
      {"one end within the tolerance", 0.0004f, -1, 0, 1},
      {"both on the plane", 0, 0.0003f, 0, 0},
      {"same side", 1, 2, 0, 0},
      {"just beyond the tolerance", 0.0006f, -0.0006f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument decides about a single end on the plane: 0 refuses it, 1 accepts it.
    EXPECT_EQ(CollisionShape::SegmentCrossesPlane(kFloor, {0, c.a, 0}, {1, c.b, 0}, 0), c.strict);
    EXPECT_EQ(CollisionShape::SegmentCrossesPlane(kFloor, {0, c.a, 0}, {1, c.b, 0}, 1), c.touching);
  }
}

TEST_F(MeshCollisionTest, CrossingParameters) {
  // The component that decides: x, else y, else z.
  EXPECT_FLOAT_EQ(CollisionShape::CrossingParam({0, 0, 0}, {2, 4, 8}, {1, 9, 9}), 0.5f);
  // The x extent of 0.0004 is too small to divide by, so y decides with 1 / 4. The nines in the
  // other components would give visibly wrong results if they were used.
  EXPECT_FLOAT_EQ(CollisionShape::CrossingParam({0, 0, 0}, {0.0004f, 4, 8}, {9, 1, 9}), 0.25f);
  EXPECT_FLOAT_EQ(CollisionShape::CrossingParam({0, 0, 0}, {0, 0, 8}, {9, 9, 2}), 0.25f);
  // The third argument is a direction, not a second point: from height 2, falling 1 per step, the
  // line needs 2 steps and arrives at (3, 0, 3).
  ExpectVec(CollisionShape::LinePlanePoint(kFloor, {1, 2, 3}, {1, -1, 0}), 3, 0, 3);
  struct Case {
    const char* name;
    Vec3 h, g;
    float p;
  };
  const Case cases[] = {
      {"g 2 above, h 2 below", {0, -2, 0}, {0, 2, 0}, 0.5f},
      {"h on the plane: 1", {5, 0, 0}, {5, 3, 0}, 1.0f},
      {"g on the plane: 0", {5, 3, 0}, {5, 0, 0}, 0.0f},
      {"h equal to g on the plane: 0", {5, 0.0001f, 0}, {5, 0, 0}, 0.0f},
      {"beyond h", {0, 1, 0}, {0, 2, 0}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parameter runs from 0 at g to 1 at h and equals g / (g - h) in heights, so 2 / (2 + 2)
    // gives 0.5. It is not clamped: heights 2 and 1 give 2 / 1 = 2, a point beyond h.
    EXPECT_NEAR(CollisionShape::SegmentPlaneParam(kFloor, c.h, c.g), c.p, 1e-6f);
  }
}

TEST_F(MeshCollisionTest, InsideTestsOfFacesAndQuads) {
  CollisionShape quad;
  Load(quad, TwoTriangleQuad());
  struct Case {
    const char* name;
    Vec3 p;
    int face0, face1;
  };
  const Case cases[] = {
      {"inside triangle 0", {0.5f, 0, -0.5f}, 1, 0},
      {"inside triangle 1", {-0.5f, 0, 0.5f}, 0, 1},
      {"on the seam: outside both", {0.3f, 0, 0.3f}, 0, 0},
      {"on an outer edge line beyond the quad", {3, 0, -1}, 0, 0},
      {"outside", {2, 0, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Points on an edge are outside a face, so a point on the seam belongs to neither triangle.
    // IsInsideQuad below treats its edges the other way.
    EXPECT_EQ(quad.IsInsideFace(c.p, 0), c.face0);
    EXPECT_EQ(quad.IsInsideFace(c.p, 1), c.face1);
  }
  const Vec3 q0 = {0, 0, 0}, q1 = {2, 0, 0}, q2 = {2, 2, 0}, q3 = {0, 2, 0};
  EXPECT_EQ(CollisionShape::IsInsideQuad({1, 1, 0}, q0, q1, q2, q3), 1);
  // Reversing the corners flips the sign of every cross product, so the quad test can only ask
  // that the signs agree, not which sign they have.
  EXPECT_EQ(CollisionShape::IsInsideQuad({1, 1, 0}, q0, q3, q2, q1), 1) << "either winding";
  EXPECT_EQ(CollisionShape::IsInsideQuad({3, 1, 0}, q0, q1, q2, q3), 0);
  EXPECT_EQ(CollisionShape::IsInsideQuad({1, 0, 0}, q0, q1, q2, q3), 1) << "a zero cross product is inside";
}

TEST_F(MeshCollisionTest, EdgeSweepTimeKeepsAFiniteTime) {
  const Vec3 p0 = {0, -1, 0}, p1 = {1, -1, 0}, q0 = {0, 1, 0}, q1 = {1, 3, 0};
  // Time runs from the q positions at 0 to the p positions at 1. One end goes from height 1 to -1
  // and crosses at 1/2, the other from 3 to -1 and crosses at 3/4; the earlier crossing is
  // returned.
  EXPECT_FLOAT_EQ(CollisionShape::EdgeSweepTime(kFloor, p0, p1, q0, q1), 0.5f);  // ends at 0.5 and 0.75
  // An end that does not move gives a time that is no number; the other
  // end's time must survive in either order.
  const Vec3 still = {0, 2, 0};
  EXPECT_FLOAT_EQ(CollisionShape::EdgeSweepTime(kFloor, still, p1, still, q1), 0.75f);
  EXPECT_FLOAT_EQ(CollisionShape::EdgeSweepTime(kFloor, p1, still, q1, still), 0.75f);
  EXPECT_EQ(CollisionShape::EdgeSweepTime(kFloor, {0, 0, 0}, p1, {0, 0, 0}, q1), 0.0f) << "resting on the plane";
  // A start height of 0.0002 lies within the plane's tolerance and gives exactly 0, not a tiny
  // fraction.
  EXPECT_EQ(CollisionShape::EdgeSweepTime(kFloor, p0, p1, {0, 0.0002f, 0}, q1), 0.0f) << "starting on it";
  // When neither end moves there is no finite time to fall back on, and the result stays
  // non-finite instead of turning into a plausible number such as 0.
  const float none = CollisionShape::EdgeSweepTime(kFloor, still, still, still, still);
  EXPECT_FALSE(std::isfinite(none));
}

TEST_F(MeshCollisionTest, SphereAgainstMesh) {
  CollisionShape slab;
  Load(slab, BigSlab(1000));
  struct Case {
    const char* name;
    float r;
    Vec3 from, to;
    int hit;
    float time;
  };
  // The time is (s' - r) / (s' - s), with s' the height before the move and s the height after it:
  // (3 - 1) / (3 - 0.5) = 0.8. The rim case uses the same plane heights, giving 0.25, although it
  // is the edge that is touched. A distance of exactly r is no hit.
  const Case cases[] = {
      {"falling onto the floor: r 1, s' 3, s 0.5", 1.0f, {0, 3, 0}, {0, 0.5f, 0}, 1, 0.8f},
      {"resting: an infinite time", 1.0f, {1, 0.5f, 1}, {1, 0.5f, 1}, 1, kInf},
      {"|s| = r: no touch through the face", 1.0f, {0, 3, 0}, {0, 1, 0}, 0, 0},
      {"above the floor", 1.0f, {0, 3, 0}, {0, 1.5f, 0}, 0, 0},
      {"over the rim: touching the edge", 0.5f, {5.2f, 0.6f, 0}, {5.2f, 0.2f, 0}, 1, (0.6f - 0.5f) / 0.4f},
      {"a corner touched tangentially", 1.0f, {6, 0, 5}, {6, 0, 5}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionShape ball;
    Ball(ball, c.r, c.from, c.to);
    float t = CollisionShape::kStuckTime;
    Vec3 n = {0, 0, 0};
    float d = 0.0f;
    EXPECT_EQ(slab.CheckHit(ball, &t, &n, &d, nullptr), c.hit);
    // The outputs are optional, and swapping the two shapes must not change the answer.
    EXPECT_EQ(ball.CheckHit(slab, nullptr, nullptr, nullptr, nullptr), c.hit) << "either order";
    if (!c.hit) continue;
    // Infinity needs its own check, because the difference of two infinities is NaN and cannot be
    // held against a tolerance.
    if (std::isinf(c.time)) {
      EXPECT_TRUE(std::isinf(t) && t > 0);
    } else {
      EXPECT_NEAR(t, c.time, 1e-5f);
    }
    ExpectVec(n, 0, 1, 0);
    EXPECT_NEAR(d, 0.0f, 1e-6f);
  }
}

TEST_F(MeshCollisionTest, ASmallFaceInsideTheSphereIsTouched) {
  CollisionShape tri;
  ColSpec spec = ColMesh(1000, 0, {{0, 0, 0}, {0, 0, 0.1f}, {0.1f, 0, 0}}, {{0, 1, 2}});
  Load(tri, spec);
  // The foot point lies outside the face, every edge inside the sphere.
  CollisionShape ball;
  Ball(ball, 1.0f, {0.3f, 0.5f, 0.3f}, {0.3f, 0.2f, 0.3f});
  float t = 0.0f;
  EXPECT_EQ(tri.CheckHit(ball, &t, nullptr, nullptr, nullptr), 1);
  // The sphere already reached through the plane before the move, at height 0.5 with radius 1, so
  // the time is negative: -0.5 / 0.3, about -1.67. It is not clamped to 0.
  EXPECT_NEAR(t, (0.5f - 1.0f) / (0.5f - 0.2f), 1e-5f);
}

TEST_F(MeshCollisionTest, OnlyLevelMeshesGiveTimesAndNormals) {
  // These codes still report a hit but leave time and normal untouched. 1002 is among them
  // although 1000 and 2002 do give times, so the code cannot be judged by its thousands or its
  // last digits alone.
  for (const int code : {3000, 500, 0, 1002}) {
    SCOPED_TRACE(code);
    CollisionShape item;
    Load(item, BigSlab(code));
    CollisionShape ball;
    Ball(ball, 1.0f, {0, 3, 0}, {0, 0.5f, 0});
    float t = CollisionShape::kStuckTime;
    Vec3 n = {0, 0, 0};
    float d = 0.0f;
    int face = -1;
    EXPECT_EQ(item.CheckHit(ball, &t, &n, &d, nullptr), 1);
    const int list[] = {1};
    EXPECT_EQ(item.CheckFaceListHit(list, 1, ball, &face, &t, &n, &d), 1);
    EXPECT_EQ(t, CollisionShape::kStuckTime);
    ExpectVec(n, 0, 0, 0);
    // The list test returned 1 and still left the face at -1, so a caller must go by the return
    // value and not by the face index.
    EXPECT_EQ(face, -1);
  }
  // A sphere as the first volume against a level mesh: the mesh decides.
  CollisionShape wall;
  Load(wall, BigSlab(2002));
  CollisionShape ball;
  Ball(ball, 1.0f, {0, 3, 0}, {0, 0.5f, 0});
  float t = 0.0f;
  EXPECT_EQ(ball.CheckHit(wall, &t, nullptr, nullptr, nullptr), 1);
  // The sphere is the object called, yet the time is the mesh's 2 / 2.5, the same as when the mesh
  // is called.
  EXPECT_NEAR(t, 0.8f, 1e-5f);
}

TEST_F(MeshCollisionTest, FaceListsOfASphereTest) {
  CollisionShape slab;
  Load(slab, BigSlab(1000));
  CollisionShape ball;
  Ball(ball, 1.0f, {4.8f, 3, 0}, {4.8f, 0.5f, 0});  // touches the top (1) and the +x side (3)
  struct Case {
    const char* name;
    std::vector<int> list;
    int hit, face;
  };
  // The first touched face in list order wins, so the same contact reports 3 or 1 depending on the
  // list. The valid indices are 0 to 5; anything outside them is passed over and the search goes
  // on.
  const Case cases[] = {
      {"in list order: the side first", {3, 1}, 1, 3},
      {"the top first", {1, 3}, 1, 1},
      {"skipped entries: -1 and F", {-1, 6, 1000, 3}, 1, 3},
      {"faces it does not touch", {0, 2, 4, 5}, 0, -1},
      {"an empty list", {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int face = -1;
    float t = CollisionShape::kStuckTime;
    Vec3 n = {0, 0, 0};
    // An empty vector may hand over a null pointer here, which is fine only because the count is
    // 0.
    EXPECT_EQ(slab.CheckFaceListHit(c.list.data(), static_cast<int>(c.list.size()), ball, &face, &t, &n, nullptr),
              c.hit);
    EXPECT_EQ(face, c.face);
    if (c.face >= 0)
      ExpectVec(n, slab.world_planes[c.face].normal.x, slab.world_planes[c.face].normal.y,
                slab.world_planes[c.face].normal.z);
  }
  // Not a mesh: reported on every call.
  const int list[] = {0};
  EXPECT_EQ(ball.CheckFaceListHit(list, 1, slab, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ball.CheckFaceListHit(list, 1, slab, nullptr, nullptr, nullptr, nullptr), 0);
  // Both calls must raise the message, and comparing the whole list also rules out alerts from the
  // cases above.
  EXPECT_EQ(Alerts(), (std::vector<std::string>(2, "平面以外はできません。")));
}

TEST_F(MeshCollisionTest, ARotatedLevelPieceTimesFromItsOwnPreviousPlane) {
  // A slab stood up by a quarter turn about z: its top faces -x at x = 0.
  CollisionShape wall;
  ASSERT_EQ(LoadColSpec(wall, BigSlab(1000, 1), "wall.col"), 1);
  Mat4 turn;
  // A positive quarter turn about z carries +y to -x, which is why the top face ends up facing the
  // ball.
  plat::MatRotationZ(turn, 1.5707964f);
  wall.SetMatrix(&turn, 0, nullptr);
  // The second call makes the previous pose equal to the current one. The time is measured from
  // the previous plane, so that plane has to be turned as well.
  wall.SetMatrix(&turn, 0, nullptr);
  ExpectVec(wall.world_planes[1].normal, -1, 0, 0);
  const ColFace prev = wall.GetPrevPlane(1);
  ExpectVec(prev.normal, -1, 0, 0);
  CollisionShape ball;
  Ball(ball, 0.5f, {-3, 0, 0}, {-0.2f, 0, 0});
  float t = 0.0f;
  Vec3 n;
  ASSERT_EQ(wall.CheckHit(ball, &t, &n, nullptr, nullptr), 1);
  // The centre travels 2.8, from -3 to -0.2, and touches when it is 0.5 away from x = 0, which is
  // after 2.5.
  EXPECT_NEAR(t, 2.5f / 2.8f, 1e-5f);
  ExpectVec(n, -1, 0, 0);
  EXPECT_NEAR(-3.0f + 2.8f * t, -0.5f, 1e-5f) << "stopped at its radius";
}

TEST_F(MeshCollisionTest, Segments) {
  CollisionShape quad, box;
  Load(quad, TwoTriangleQuad());
  Load(box, ColBox(1000, 0, {-1, 0, -1}, {1, 2, 1}), {10, 0, 0});
  struct Case {
    const char* name;
    const CollisionShape* mesh;
    Vec3 s, e;
    int hit;
    float height;
    Vec3 normal;
  };
  // The height is the hit's y minus the start's y: the box top at 2 seen from 5 gives -3, and the
  // box floor at 0 seen from 1 gives -1. The last case meets its face from behind, so both sides
  // of a face stop a segment.
  const Case cases[] = {
      {"ending on the plane: p 1", &quad, {0.5f, 2, -0.5f}, {0.5f, 0, -0.5f}, 1, -2.0f, {0, 1, 0}},
      {"lying in the plane", &quad, {-0.5f, 0, 0.5f}, {0.5f, 0, -0.7f}, 0, 0, {}},
      {"along the seam: outside both triangles", &quad, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, 0, 0, {}},
      {"beside the quad", &quad, {3, 1, 0}, {3, -1, 0}, 0, 0, {}},
      {"through a box: the nearer face wins", &box, {10.5f, 5, 0}, {10.5f, -5, 0}, 1, -3.0f, {0, 1, 0}},
      {"from inside the box: its floor", &box, {10.5f, 1, 0}, {10.5f, -5, 0}, 1, -1.0f, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd starting values make a write visible; after a miss the height must still be 123.
    ColFace plane = {{9, 9, 9}, 9, 9};
    float h = 123.0f;
    EXPECT_EQ(c.mesh->CheckLineHit(c.s, c.e, &plane, &h), c.hit);
    EXPECT_EQ(c.mesh->CheckLineHit(c.s, c.e, nullptr, nullptr), c.hit);
    if (!c.hit) {
      EXPECT_EQ(h, 123.0f);
      continue;
    }
    EXPECT_NEAR(h, c.height, 1e-5f);
    ExpectVec(plane.normal, c.normal.x, c.normal.y, c.normal.z);
    // The count in the returned plane tells the face kinds apart: 3 for the triangles of the quad,
    // 4 for the faces of the box.
    EXPECT_EQ(plane.ref_count, c.mesh == &quad ? 3 : 4);
  }
}

TEST_F(MeshCollisionTest, GroundProbeOverAMeshFloor) {
  CollisionShape floor_shape;
  Load(floor_shape, GridFloor(1000, 4, 4, 2.0f, -4, -4));
  StagePiece ground(floor_shape, {0, 0, 0});
  CollisionShape probe_volume;
  Ball(probe_volume, 0.5f, {0, 0, 0}, {0, 0, 0});
  SweptBody body(3, {&probe_volume});
  // The uneven x and z keep the probe off whole-number coordinates. A vertical line through an
  // edge shared by two triangles would hit neither, as the seam case of the segment test shows.
  body.position = {0.3f, 3.0f, -0.7f};
  body.CheckShadowGround(&ground);
  // The offset is relative to the body and negative for ground below it.
  EXPECT_NEAR(body.ground_offset, -3.2f, 1e-5f);
  ExpectVec(body.ground_tilt, 0, 0, 0);
}

}  // namespace
