// Sphere volumes: placement with its sweep, copies, the sphere pair test and
// the segment tests of the ground probe.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/vector3.h"
#include "support/headless_env.h"
#include "support/make_sphere.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using testsupport::Alerts;
using testsupport::ExpectVec;
using testsupport::MakeSphere;
using testsupport::PlaceAt;

// Checks how a sphere volume is placed, swept, copied and tested against another volume or a line
// segment. Placing a sphere turns its local centre and radius into world values and remembers an
// earlier matrix, from which the motion of the sweep is read and on which the pair test relies.
// The order of calls therefore matters: a shape needs two placements before it shows any motion.
// Shapes of no kind go through the same calls, and the message below is what they are expected to
// leave in the alert list.
constexpr const char* kUndefinedShape = "未定義の形状です。";

class CollisionShapeTest : public testsupport::TempDirTest {};

TEST_F(CollisionShapeTest, ClearLeavesAnEmptyUnplacedShape) {
  CollisionShape s;
  // The shape is filled and placed first, so that the values after Clear differ from what was
  // there and cannot pass by having been untouched.
  MakeSphere(s, 1000, {1, 2, 3}, 4.0f, 1);
  PlaceAt(s, 5, 0, 0);
  s.Clear();
  EXPECT_EQ(s.owns, 1);
  EXPECT_EQ(s.kind, kShapeNone);
  EXPECT_EQ(s.attribute_code, 0);
  EXPECT_EQ(s.rotates, 0);
  EXPECT_EQ(s.first_placement, 1);
  EXPECT_EQ(s.shortest_edge, 100000000.0f);
  EXPECT_EQ(s.world_radius, 0.0f);
  EXPECT_EQ(s.local_radius, 0.0f);
  ExpectVec(s.world_centre, 0, 0, 0);
  EXPECT_EQ(s.current_matrix.m[3][0], 0.0f);
  EXPECT_EQ(s.current_matrix.m[0][0], 1.0f);
}

TEST_F(CollisionShapeTest, RotationIsIgnoredUnlessTheShapeRotates) {
  // Local centre (1, 0, 0), placed turned by a quarter about y and moved to x = 5.
  Mat4 turn, move, m;
  plat::MatRotationY(turn, 1.5707964f);
  plat::MatTranslation(move, 5, 0, 0);
  // The product applies its left factor first: the quarter turn takes (1, 0, 0) to (0, 0, -1), and
  // the move then gives (5, 0, -1). With the turn ignored, the centre is simply 1 + 5 = 6 on x.
  plat::MatMultiply(m, turn, move);
  struct Case {
    const char* name;
    uint8_t rotates;
    Vec3 centre;
  };
  const Case cases[] = {
      {"not rotating: only the translation", 0, {6, 0, 0}},
      {"rotating: the centre turns with it", 1, {5, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionShape s;
    MakeSphere(s, 0, {1, 0, 0}, 2.0f, c.rotates);
    s.SetMatrix(&m, 0, nullptr);
    ExpectVec(s.world_centre, c.centre.x, c.centre.y, c.centre.z);
    EXPECT_NEAR(s.world_radius, 2.0f, 1e-5f);
  }
}

TEST_F(CollisionShapeTest, WorldRadiusFollowsScale) {
  Mat4 twice;
  plat::MatScaling(twice, 2, 2, 2);
  const Vec3 scale = {1, 3, 2};
  struct Case {
    const char* name;
    const Vec3* scale;
    float radius;
  };
  // The radius of 1.5 grows to 1.5 * 2 = 3 by the matrix. With a scale vector the matrix factor
  // plays no part: the largest component, 3, gives 4.5, not 9.
  const Case cases[] = {
      {"uniform scale 2 from the matrix", nullptr, 3.0f},
      {"the largest factor of a scale vector", &scale, 4.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionShape s;
    MakeSphere(s, 0, {0, 0, 0}, 1.5f, 1);
    s.SetMatrix(&twice, 0, c.scale);
    EXPECT_NEAR(s.world_radius, c.radius, 1e-5f);
  }
}

// The second argument of SetMatrix decides which matrix the motion is measured from. With 0 the
// matrix so far becomes the start of the sweep; with 1 the start stays where it was.
TEST_F(CollisionShapeTest, SweepStartsAtTheFirstPlacementAndKeepPreviousExtendsIt) {
  CollisionShape s;
  MakeSphere(s, 0, {0, 1, 0}, 1.0f, 1);
  Mat4 a, b, c;
  plat::MatTranslation(a, 1, 0, 0);
  plat::MatTranslation(b, 3, 0, 0);
  plat::MatTranslation(c, 3, 4, 0);

  s.SetMatrix(&a, 0, nullptr);
  ExpectVec(s.GetMoveVect(), 0, 0, 0);  // first placement: no motion
  EXPECT_EQ(s.first_placement, 0);
  s.SetMatrix(&b, 0, nullptr);
  ExpectVec(s.GetMoveVect(), 2, 0, 0);
  // Without the keep flag the sweep would start at b and give (0, 4, 0). Kept at a, it runs from
  // (1, 0, 0) to (3, 4, 0), which is (2, 4, 0). The centre ends at y = 5, since its local height
  // of 1 is added to the 4.
  s.SetMatrix(&c, 1, nullptr);  // corrected in the same frame: from the start of the sweep
  ExpectVec(s.GetMoveVect(), 2, 4, 0);
  ExpectVec(s.GetCentreMotion(), 2, 4, 0);
  ExpectVec(s.world_centre, 3, 5, 0);

  s.SetMatrix(nullptr, 0, nullptr);  // no matrix: nothing changes
  ExpectVec(s.world_centre, 3, 5, 0);
  ExpectVec(s.GetMoveVect(), 2, 4, 0);
}

TEST_F(CollisionShapeTest, CopyStartsANewSweepAndKeepsTheRest) {
  CollisionShape source;
  MakeSphere(source, 3001, {0, 0.5f, 0}, 2.0f, 1);
  PlaceAt(source, 1, 0, 0);
  // The second placement gives the source a motion of 4 - 1 = 3 on x, so the copy has a sweep to
  // bring along.
  PlaceAt(source, 4, 0, 0);
  CollisionShape copy;
  copy.Copy(source);
  EXPECT_EQ(copy.owns, 0);
  EXPECT_EQ(copy.first_placement, 1);
  EXPECT_EQ(copy.attribute_code, 3001);
  EXPECT_EQ(copy.kind, kShapeSphere);
  EXPECT_EQ(copy.rotates, 1);
  EXPECT_EQ(copy.shortest_edge, 1.0f);
  EXPECT_EQ(copy.world_radius, source.world_radius);
  EXPECT_NEAR(copy.world_radius, 2.0f, 1e-5f);
  ExpectVec(copy.world_centre, 4, 0.5f, 0);
  ExpectVec(copy.GetMoveVect(), 3, 0, 0);  // the matrices come along

  // first_placement was set again by Copy, so this placement starts a sweep of its own. Otherwise
  // the jump from 4 to 9 would count as a motion of 5.
  PlaceAt(copy, 9, 0, 0);
  ExpectVec(copy.GetMoveVect(), 0, 0, 0);  // but its next placement has no sweep
  ExpectVec(source.GetMoveVect(), 3, 0, 0);

  copy.Release();
  EXPECT_EQ(copy.kind, kShapeNone);
  EXPECT_EQ(source.kind, kShapeSphere);
}

// The codes sit on both sides of the edge at 999 and 1000. 2002 is a level code while 2000 is not,
// so the answer cannot be had from the thousands digit alone. The shape is valid whatever its
// code.
TEST_F(CollisionShapeTest, LevelCodes) {
  const struct {
    int code;
    int level;
  } cases[] = {{1000, 1}, {1001, 1}, {2002, 1}, {0, 0}, {500, 0}, {999, 0}, {2000, 0}, {3000, 0}, {3007, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CollisionShape s;
    MakeSphere(s, c.code, {0, 0, 0}, 1.0f, 0);
    EXPECT_EQ(s.IsLevelCode(), c.level);
    EXPECT_EQ(s.IsValid(), 1);
  }
}

// Places x at the origin and y first at `prev_y_x`, then at `now_y_x` on the x axis.
void PlacePair(CollisionShape& x, CollisionShape& y, float prev_y_x, float now_y_x) {
  MakeSphere(x, 1000, {0, 0, 0}, 1.0f, 1);
  MakeSphere(y, 0, {0, 0, 0}, 1.0f, 1);
  PlaceAt(x, 0, 0, 0);
  // y is placed twice because a first placement has no motion. x stays at the origin, so the two
  // arguments are also the centre distances at the start and at the end of the sweep.
  PlaceAt(y, prev_y_x, 0, 0);
  PlaceAt(y, now_y_x, 0, 0);
}

TEST_F(CollisionShapeTest, SphereAgainstSphere) {
  struct Case {
    const char* name;
    float prev_x, now_x;
    int hit;
    float time;  // with a hit
  };
  const float inf = std::numeric_limits<float>::infinity();
  // With P and D the squared distances before and now, and R the squared sum of the radii, contact
  // needs D < R. At the tangent D = R = 4, so there is no hit. The expected time equals R / (P -
  // D): 4 / (16 - 1) = 4/15, and with no motion P - D is zero and the time infinite.
  const Case cases[] = {
      {"tangent: radii sum to the distance", 3.0f, 2.0f, 0, 0.0f},
      {"apart", 5.0f, 2.5f, 0, 0.0f},
      {"resting in contact: infinite time", 1.5f, 1.5f, 1, inf},
      {"P 16, D 1, R 4", 4.0f, 1.0f, 1, 4.0f / 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionShape x, y;
    PlacePair(x, y, c.prev_x, c.now_x);
    // The starting values are ones the test never expects as results, so an output written by
    // mistake shows up.
    float t = -1.0f;
    Vec3 n = {7, 7, 7};
    float d = 7.0f;
    EXPECT_EQ(x.CheckHit(y, &t, &n, &d, nullptr), c.hit);
    // The outputs are optional, and the answer must not depend on whether they are asked for.
    EXPECT_EQ(x.CheckHit(y, nullptr, nullptr, nullptr, nullptr), c.hit);
    if (c.hit) {
      // Infinity is checked by kind and sign, because the difference of two infinities is NaN and
      // fits no tolerance.
      if (std::isinf(c.time)) {
        EXPECT_TRUE(std::isinf(t) && t > 0);
      } else {
        EXPECT_NEAR(t, c.time, 1e-6f);
      }
      ExpectVec(n, 7, 7, 7);  // two spheres give no normal and no plane
      EXPECT_EQ(d, 7.0f);
    } else {
      EXPECT_EQ(t, -1.0f);
    }
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(CollisionShapeTest, UndefinedKindsNeverHit) {
  CollisionShape sphere, undefined;
  MakeSphere(sphere, 0, {0, 0, 0}, 1.0f, 1);
  // A radius of 5 at the same centre would be contact by distance alone, so the zeros below come
  // from the missing kind.
  undefined.world_radius = 5.0f;  // kind 0, as after a failed load
  // As the second volume: no hit and no message.
  EXPECT_EQ(sphere.CheckHit(undefined, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(Alerts().empty());
  // As the first: reported each time.
  EXPECT_EQ(undefined.CheckHit(sphere, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(undefined.CheckHit(sphere, nullptr, nullptr, nullptr, nullptr), 0);
  // Two calls leave two entries: the message is not held back when it repeats.
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kUndefinedShape, kUndefinedShape}));
}

TEST_F(CollisionShapeTest, PlacingAnUndefinedShapeReportsAfterTheMatrices) {
  CollisionShape s;
  // A local radius of 1 would give a world radius of 1 if the world data were computed, so the
  // zero checked at the end shows that this step was left out.
  s.local_radius = 1.0f;
  Mat4 m;
  plat::MatTranslation(m, 2, 3, 4);
  s.SetMatrix(&m, 0, nullptr);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kUndefinedShape}));
  EXPECT_EQ(s.current_matrix.m[3][1], 3.0f);
  EXPECT_EQ(s.first_placement, 0);
  ExpectVec(s.world_centre, 0, 0, 0);  // its world data stays
  EXPECT_EQ(s.world_radius, 0.0f);
}

TEST_F(CollisionShapeTest, SegmentAgainstSphere) {
  CollisionShape s;
  MakeSphere(s, 1000, {1, -5, 0}, 2.0f, 1);
  const float root3 = std::sqrt(3.0f);

  ColFace plane = {{9, 9, 9}, 9.0f, 9};
  float height = 0.0f;
  // The line runs 1 beside the centre, so half the chord is sqrt(4 - 1) = sqrt 3 and the hit lies
  // at y = -5 + sqrt 3. The normal is the hit point minus the centre, divided by the radius: (-1,
  // sqrt 3, 0) / 2.
  ASSERT_EQ(s.CheckLineHit({0, 0, 0}, {0, -10, 0}, &plane, &height), 1);
  // p = (5 - sqrt 3) / 10: the hit point (0, -3.268, 0).
  EXPECT_NEAR(height, -(5.0f - root3), 1e-4f);
  EXPECT_NEAR(height, -3.268f, 1e-3f);
  ExpectVec(plane.normal, -0.5f, root3 / 2.0f, 0.0f, 1e-5f);
  EXPECT_EQ(plane.d, 9.0f);  // only the normal is written
  EXPECT_EQ(plane.ref_count, 9);

  struct Case {
    const char* name;
    Vec3 s, e;
    int hit;
    float height;
  };
  // The height is measured from the start of the segment, not from the origin. Starting at y = -5
  // inside the sphere, the roots are p = -0.2 and 0.2; the larger gives 0.2 * -10 = -2, though the
  // hit point itself is at y = -7. A root of exactly 1 still counts.
  const Case cases[] = {
      {"starting inside: the larger root", {1, -5, 0}, {1, -15, 0}, 1, -2.0f},
      {"missing beside the sphere", {4, 0, 0}, {4, -10, 0}, 0, 0},
      {"ending above it", {1, 0, 0}, {1, -2.5f, 0}, 0, 0},
      {"starting below it", {1, -7.5f, 0}, {1, -20, 0}, 0, 0},
      {"ending exactly on it", {1, 0, 0}, {1, -3, 0}, 1, -3.0f},
      {"no length", {1, -5, 0}, {1, -5, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColFace p = {{0, 0, 0}, 0, 0};
    float h = 123.0f;
    EXPECT_EQ(s.CheckLineHit(c.s, c.e, &p, &h), c.hit);
    if (c.hit) {
      EXPECT_NEAR(h, c.height, 1e-4f);
    } else {
      EXPECT_EQ(h, 123.0f);
    }
    // Without outputs only the answer.
    EXPECT_EQ(s.CheckLineHit(c.s, c.e, nullptr, nullptr), c.hit);
  }
}

TEST_F(CollisionShapeTest, QuickLineTestIsTheDiscriminantOfTheLine) {
  CollisionShape unit;
  MakeSphere(unit, 1000, {0, 0, 0}, 1.0f, 1);
  struct Case {
    const char* name;
    Vec3 s, e;
    int pass;
  };
  // The discriminant is (S.D)^2 - (D.D)(S.S - r^2). Through the centre it is 40000 - 400 * 99 =
  // 400, and beside the sphere 40000 - 400 * 124, which is negative. Grazing gives 40000 - 400 *
  // 100 = 0, and zero passes. The last line passes with 90000 - 100 * 899 = 100, although its
  // segment ends at y = 20.
  const Case cases[] = {
      // The start lies ten radii from the centre; a test with 4 (D.D) in
      // place of (D.D) would refuse it.
      {"through the centre from afar", {0, 10, 0}, {0, -10, 0}, 1},
      {"beside it", {5, 10, 0}, {5, -10, 0}, 0},
      {"grazing it", {1, 10, 0}, {1, -10, 0}, 1},
      {"the line counts beyond the segment", {0, 30, 0}, {0, 20, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unit.CheckLineSphere(c.s, c.e), c.pass);
  }
}

TEST_F(CollisionShapeTest, SegmentAgainstAnUndefinedShapeIsReported) {
  CollisionShape s;
  s.world_radius = 3.0f;
  float h = 0.0f;
  ColFace p{};
  // The segment passes straight through a radius of 3 about the origin, so only the missing kind
  // can turn it into a miss.
  EXPECT_EQ(s.CheckLineHit({0, 5, 0}, {0, -5, 0}, &p, &h), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kUndefinedShape}));
}

}  // namespace
