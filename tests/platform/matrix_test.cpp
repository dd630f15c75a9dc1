// The D3DX-style constructors: hand values, product order, inverse, look-at
// and projection, and outputs that alias inputs.
#include "platform/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using plat::Mat4;
using plat::Vec3;

constexpr float kPi = 3.14159265358979f;

// A plain aggregate, so expected matrices can be written inline as nested braces, one per row.
struct Rows {
  float r[4][4];
};

// A tolerance of 0 demands equal values, which suits constructors that only store their arguments.
void ExpectMat(const Mat4& m, const Rows& want, float tol = 1e-6f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], want.r[r][c], tol) << "row " << r << " column " << c;
}

// p (as a row vector with w = 1) times m, divided by w.
Vec3 Transform(const Vec3& p, const Mat4& m, float* w_out = nullptr) {
  // Computed in double, so that the check adds hardly any rounding of its own to the float matrix
  // under test.
  const double v[4] = {p.x, p.y, p.z, 1.0};
  double o[4];
  for (int c = 0; c < 4; ++c) o[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
  if (w_out) *w_out = static_cast<float>(o[3]);
  // There is no test for w = 0. Under the projection matrix w equals the point's view depth, so
  // callers must not pass a point at depth 0.
  return {static_cast<float>(o[0] / o[3]), static_cast<float>(o[1] / o[3]), static_cast<float>(o[2] / o[3])};
}

TEST(MatrixTest, ConstructorsGiveTheHandValues) {
  Mat4 m;
  const float c3 = std::cos(0.3f), s3 = std::sin(0.3f);
  struct Case {
    const char* name;
    // The constructors return a reference to their output, which is why calls can be nested as
    // arguments.
    Mat4& (*make)(Mat4&, float);
    float angle;
    Rows want;
  };
  const Case cases[] = {
      {"X pi/2", plat::MatRotationX, kPi / 2, {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}},
      {"Y pi/2", plat::MatRotationY, kPi / 2, {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}},
      {"Z pi/2", plat::MatRotationZ, kPi / 2, {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
      {"X 0.3", plat::MatRotationX, 0.3f, {{{1, 0, 0, 0}, {0, c3, s3, 0}, {0, -s3, c3, 0}, {0, 0, 0, 1}}}},
      {"Y 0.3", plat::MatRotationY, 0.3f, {{{c3, 0, -s3, 0}, {0, 1, 0, 0}, {s3, 0, c3, 0}, {0, 0, 0, 1}}}},
      {"Z 0.3", plat::MatRotationZ, 0.3f, {{{c3, s3, 0, 0}, {-s3, c3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same matrix is reused without clearing, so a constructor that left an element unset
    // would show a value from the case before.
    ExpectMat(c.make(m, c.angle), c.want);
  }
  SCOPED_TRACE("translation and scaling");
  ExpectMat(plat::MatTranslation(m, 1.5f, -2, 3), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5f, -2, 3, 1}}}, 0);
  ExpectMat(plat::MatScaling(m, 2, 3, -4), {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, -4, 0}, {0, 0, 0, 1}}}, 0);
  ExpectMat(plat::MatIdentity(m), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 0);
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst) {
  Mat4 rz, t, m;
  // The point (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). In the other order it
  // would move to (11, 0, 0) first and end at (0, 11, 0).
  plat::MatMultiply(m, plat::MatRotationZ(rz, kPi / 2), plat::MatTranslation(t, 10, 0, 0));
  const Vec3 p = Transform({1, 0, 0}, m);
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
}

TEST(MatrixTest, OutputsMayAliasInputs) {
  Mat4 a, b, expected;
  plat::MatRotationX(a, 0.7f);
  plat::MatTranslation(b, 1, 2, 3);
  plat::MatMultiply(expected, a, b);
  Mat4 left = a;
  // If the product were written straight into its output, later elements would be computed from
  // overwritten inputs. The results are compared bit for bit, since equal inputs through the same
  // arithmetic leave no room for a tolerance.
  plat::MatMultiply(left, left, b);
  Mat4 right = b;
  plat::MatMultiply(right, a, right);
  Mat4 both = a;
  Mat4 square;
  plat::MatMultiply(square, a, a);
  plat::MatMultiply(both, both, both);
  EXPECT_EQ(std::memcmp(&left, &expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(&right, &expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(&both, &square, sizeof square), 0);

  Mat4 inv, self = expected;
  ASSERT_TRUE(plat::MatInverse(inv, expected));
  ASSERT_TRUE(plat::MatInverse(self, self));
  EXPECT_EQ(std::memcmp(&self, &inv, sizeof inv), 0);
}

TEST(MatrixTest, InverseRoundTripsAndRefusesSingularMatrices) {
  Mat4 a, r, t, s, m, inv, id;
  plat::MatMultiply(m, plat::MatRotationY(r, 0.9f), plat::MatTranslation(t, 5, -3, 12));
  // The output is also the right-hand input here, so this step relies on the aliasing rule. The
  // result scales first, then rotates, then translates.
  plat::MatMultiply(m, plat::MatScaling(s, 2, 0.5f, 3), m);
  a = m;
  ASSERT_TRUE(plat::MatInverse(inv, a));
  plat::MatMultiply(id, a, inv);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Mat4 zero{}, singular, with_nan, with_inf;
  // A zero scale on one axis makes the determinant 0, so no inverse exists.
  plat::MatScaling(singular, 1, 0, 1);
  plat::MatIdentity(with_nan);
  with_nan.m[1][2] = nan;
  plat::MatIdentity(with_inf);
  with_inf.m[0][0] = inf;
  struct Case {
    const char* name;
    const Mat4* m;
  };
  for (const Case& c : {Case{"zero", &zero}, Case{"singular", &singular}, Case{"nan", &with_nan},
                        Case{"inf", &with_inf}}) {
    SCOPED_TRACE(c.name);
    Mat4 out;
    // Filled with a recognisable matrix, because a refused inverse must leave its output untouched
    // and not half written.
    plat::MatTranslation(out, 7, 8, 9);
    const Mat4 before = out;
    EXPECT_FALSE(plat::MatInverse(out, *c.m));
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
  }
}

TEST(MatrixTest, LayoutViewShowsTheLayoutRectangle) {
  Mat4 view, proj, vp;
  // The eye distance makes a 64x48 rectangle at z = 0 fill a 60 degree view: 24 / tan(30 degrees)
  // = 41.569. The rounded 41.56 puts the corners at about 1.0002 instead of 1, which the tolerance
  // of 0.001 below allows for.
  plat::MatLookAtLH(view, {32, 24, -41.56f}, {32, 24, 0}, {0, 1, 0});
  ExpectMat(view, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-32, -24, 41.56f, 1}}}, 1e-5f);
  plat::MatProjectionFovLH(proj, 1.0471976f, 4.0f / 3.0f, 1, 100);
  // The y scale is 1 / tan(30 degrees) = 1.7320508, and x is that divided by the aspect 4/3. Depth
  // uses far / (far - near) = 100/99.
  ExpectMat(proj, {{{1.2990381f, 0, 0, 0}, {0, 1.7320508f, 0, 0}, {0, 0, 100.0f / 99.0f, 1}, {0, 0, -100.0f / 99.0f, 0}}},
            1e-5f);
  plat::MatMultiply(vp, view, proj);
  const Vec3 lo = Transform({0, 0, 0}, vp), hi = Transform({64, 48, 0}, vp);
  EXPECT_NEAR(lo.x, -1, 0.001);
  EXPECT_NEAR(lo.y, -1, 0.001);
  EXPECT_NEAR(hi.x, 1, 0.001);
  EXPECT_NEAR(hi.y, 1, 0.001);
  // Depth runs from 0 at the near plane to 1 at the far plane.
  float w = 0;
  // At z = 1 the two depth terms cancel, 100/99 - 100/99 = 0. At z = 100 they give 100, and
  // dividing by w = 100 yields 1.
  EXPECT_NEAR(Transform({0, 0, 1}, proj, &w).z, 0, 1e-6);
  EXPECT_NEAR(w, 1, 1e-6);
  EXPECT_NEAR(Transform({0, 0, 100}, proj).z, 1, 1e-6);
}

TEST(MatrixTest, LookAtIsLeftHandedFromAnyEye) {
  Mat4 view;
  plat::MatLookAtLH(view, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  // The target lies straight ahead at +z, +x stays to the right.
  const Vec3 target = Transform({0, 0, 0}, view), right = Transform({1, 0, -10}, view);
  EXPECT_NEAR(target.z, 10, 1e-5);
  EXPECT_NEAR(right.x, 1, 1e-5);
  // Right is up cross forward: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1), so the sideways direction must
  // change with the eye.
  plat::MatLookAtLH(view, {5, 0, 0}, {0, 0, 0}, {0, 1, 0});
  const Vec3 o = Transform({0, 0, 0}, view), front = Transform({0, 0, 1}, view);
  EXPECT_NEAR(o.z, 5, 1e-5);
  EXPECT_NEAR(front.x, 1, 1e-5);  // looking along -x, +z is to the right
}

}  // namespace
