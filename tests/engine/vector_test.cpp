// The engine's vector helpers: the documented edge cases, aliasing, and the
// inputs from broken files that used to hang or spread NaN.
#include "engine/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the vector, angle, plane and bit helpers with small inputs whose results can be worked
// out by hand. The cases sit close to each tolerance, on both sides of it, and go on to huge and
// non-finite angles and to calls whose output is also an input.
constexpr float kInf = std::numeric_limits<float>::infinity();

void ExpectVec(const Vec3& v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(VectorTest, EdgeCases) {
  Vec3 out;
  SCOPED_TRACE("normalize keeps a vector within the tolerance of zero");
  // A tolerance of 0 demands the exact input back; the next vector, only slightly longer, is
  // already scaled to length 1.
  ExpectVec(Vec3Normalize(out, {0.0004f, 0, 0}), 0.0004f, 0, 0, 0);
  ExpectVec(Vec3Normalize(out, {0.001f, 0, 0}), 1, 0, 0);
  ExpectVec(Vec3Normalize(out, {3, 0, 4}), 0.6f, 0, 0.8f);

  struct Equal {
    Vec3 a, b;
    int want;
  };
  // The pairs place the limit for one component between 0.0005 and 0.0006.
  for (const Equal& c : {Equal{{1, 2, 3}, {1.0005f, 2, 3}, 1}, Equal{{1, 2, 3}, {1.0006f, 2, 3}, 0},
                         Equal{{1, 2, 3}, {1, 2, 2.9995f}, 1}, Equal{{0, 0, 0}, {0, -0.0006f, 0}, 0}}) {
    EXPECT_EQ(Vec3NearlyEqual(c.a, c.b), c.want) << c.b.x << " " << c.b.y << " " << c.b.z;
  }
  EXPECT_EQ(Vec3IsZero({0.0005f, -0.0005f, 0}), 1);
  EXPECT_EQ(Vec3IsZero({0, 0, 0.00051f}), 0);

  SCOPED_TRACE("transform divides only when w is off 1 by more than the tolerance");
  Mat4 m;
  plat::MatIdentity(m);
  // Here w comes out as 1.0004 and is left alone; with 2.0 below, every component is halved.
  m.m[3][3] = 1.0004f;
  ExpectVec(Vec3TransformCoord(out, {2, 4, 6}, m), 2, 4, 6);
  m.m[3][3] = 2.0f;
  ExpectVec(Vec3TransformCoord(out, {2, 4, 6}, m), 1, 2, 3);

  SCOPED_TRACE("unwrap");
  float a = 7.0f, b = 0.0f;
  AngleUnwrap(a, b);
  EXPECT_FLOAT_EQ(a, 7.0f - 6.2831855f);
  EXPECT_EQ(b, 0.0f);
  a = 4.0f, b = 0.0f;
  AngleUnwrap(a, b);
  EXPECT_FLOAT_EQ(a, 4.0f - 6.2831855f);
  a = 0.0f, b = 20.0f;
  AngleUnwrap(a, b);
  EXPECT_EQ(a, 0.0f);
  EXPECT_LE(std::fabs(a - b), 3.1415927f);
  // The larger angle comes down by whole turns until the two are within half a turn: 20 less two
  // turns is still 7.43, less three is 1.15.
  EXPECT_NEAR(b, 20.0f - 3 * 6.2831855f, 1e-5);

  SCOPED_TRACE("tilt");
  ExpectVec(NormalToTiltAngles({0, 1, 0}, out), 0, 0, 0);
  // The x tilt is the arcsine of the normal's z, and the z tilt is the negated arcsine of its x.
  ExpectVec(NormalToTiltAngles({0.5f, 0.70710678f, 0.5f}, out), std::asin(0.5f), 0, -std::asin(0.5f));
}

TEST(VectorTest, BrokenAnglesAndNormalsStayFinite) {
  struct Case {
    float a, b;
  };
  // Near 1e30 neighbouring floats lie much further apart than one turn, so subtracting a single
  // turn changes nothing. In the third pair even the difference overflows a float.
  for (const Case& c : {Case{1e30f, 0.0f}, Case{0.0f, 1e30f}, Case{3e38f, -3e38f}, Case{1e9f, 1e9f - 128.0f}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    float a = c.a, b = c.b;
    AngleUnwrap(a, b);  // returns: the loop that never ended is gone
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_TRUE(std::isfinite(b));
    // The allowance grows with b, since floats near 1e9 are 64 apart and cannot meet half a turn
    // exactly.
    EXPECT_LE(std::fabs(static_cast<double>(a) - b), 3.1415927 + std::fabs(b) * 1e-6);
  }
  for (const Case& c : {Case{kInf, 0.0f}, Case{1.0f, -kInf}, Case{std::nanf(""), 2.0f}}) {
    float a = c.a, b = c.b;
    AngleUnwrap(a, b);
    // NaN never equals itself, so it needs its own test; infinities must come back unchanged.
    EXPECT_TRUE(std::isnan(c.a) ? std::isnan(a) : a == c.a);
    EXPECT_EQ(b, c.b);
  }

  Vec3 tilt;
  // Both components lie just outside the arcsine's domain, which would give NaN; they must act as
  // 1 and -1, so each tilt is minus a quarter turn.
  NormalToTiltAngles({1.0000001f, 0, -1.0000001f}, tilt);
  EXPECT_TRUE(std::isfinite(tilt.x) && std::isfinite(tilt.z));
  EXPECT_FLOAT_EQ(tilt.x, -1.5707964f);
  EXPECT_FLOAT_EQ(tilt.z, -1.5707964f);
}

TEST(VectorTest, SetBitChangesOnlyBitsOneToEight) {
  struct Case {
    uint8_t start;
    int n, on;
    uint8_t want;
  };
  // Bits count from 1, so n = 3 clears 0x04 and 0xFF becomes 0xFB. 0x5A already has bit 2 set, so
  // the last case shows that an "on" of 7 does not clear it.
  const Case cases[] = {{0x00, 1, 1, 0x01}, {0x00, 8, 1, 0x80}, {0xFF, 3, 0, 0xFB}, {0x10, 5, 0, 0x00},
                        {0x5A, 0, 1, 0x5A}, {0x5A, 9, 1, 0x5A}, {0x5A, -1, 0, 0x5A}, {0x5A, 2, 7, 0x5A}};
  for (const Case& c : cases) {
    uint8_t byte = c.start;
    SetBit(byte, c.n, c.on);
    EXPECT_EQ(byte, c.want) << "n " << c.n;
  }
}

TEST(VectorTest, OutputsMayAliasInputs) {
  Vec3 v{1, 2, 3};
  Vec3Add(v, v, v);
  ExpectVec(v, 2, 4, 6);
  Vec3Cross(v, v, Vec3{0, 0, 1});
  ExpectVec(v, 4, -2, 0);
  Vec3 t{1, 0, 0};
  Mat4 r;
  Vec3TransformCoord(t, t, plat::MatRotationY(r, 1.5707964f));
  ExpectVec(t, 0, 0, -1);
  Vec3 n{0.2f, 0.9f, -0.3f};
  // The z tilt needs the normal's x, which would be lost if the x tilt were written over it first.
  NormalToTiltAngles(n, n);
  ExpectVec(n, std::asin(-0.3f), 0, -std::asin(0.2f));

  Mat4 m, id;
  plat::MatTranslation(m, 4, 5, 6);
  plat::MatRotationZ(r, 0.5f);
  // The rotation goes on the left, so the translation row stays 4, 5, 6 and only the rotation has
  // to be removed.
  plat::MatMultiply(m, r, m);
  MatrixTranslationOnly(m, m);
  plat::MatTranslation(id, 4, 5, 6);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], id.m[i][j], 1e-6);
}

TEST(VectorTest, FourVectorsAndPlanes) {
  Mat4 m;
  plat::MatTranslation(m, 1, 2, 3);
  Vec4 v;
  Vec3ToVec4(v, {1, 1, 1});
  // The offset reaches the point because its w is 1: x is 1 + 1 and z is 1 + 3.
  Vec4Transform(v, v, m);
  EXPECT_FLOAT_EQ(v.x, 2);
  EXPECT_FLOAT_EQ(v.z, 4);
  EXPECT_FLOAT_EQ(v.w, 1);
  Vec4d d{0.1, 0.2, 0.3, 1.0};
  Vec4TransformD(d, d, m);
  EXPECT_DOUBLE_EQ(d.x, 1.1);
  EXPECT_DOUBLE_EQ(Vec4DotD({1, 2, 3, 4}, {4, 3, 2, 1}), 20.0);
  // The plane lies at height 2 and the distance is signed: y = 3 gives 1, the origin gives -2.
  const Plane ground{{0, 1, 0}, -2};
  EXPECT_FLOAT_EQ(PlaneDistance(ground, {5, 3, 7}), 1);
  EXPECT_FLOAT_EQ(PlaneDistance(ground, {0, 0, 0}), -2);
  EXPECT_FLOAT_EQ(Vec3DistanceSq({1, 2, 3}, {4, 6, 3}), 25);
  EXPECT_FLOAT_EQ(Vec3Length({3, 4, 0}), 5);
  EXPECT_FLOAT_EQ(Vec3Dot({1, 2, 3}, {4, 5, 6}), 32);
}

}  // namespace
