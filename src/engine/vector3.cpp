/*
 * Computes vector products, lengths, row-vector transforms, tilt angles and angle differences,
 * keeping no state between calls. Most three-component results pass through Store, which narrows
 * them to float at the end. DotD is the double-precision sum behind dot products, lengths,
 * normalizing and plane distance. AngleUnwrap orders its two angles and leaves the reduction to
 * UnwrapLarger.
 */
#include "engine/vector3.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;
// Tied to the loop bound of 64 in UnwrapLarger: a smaller difference must be reducible within that
// many subtractions.
constexpr double kMaxUnwrapTurns = 64.0;

// The components arrive by value, so they are fully computed before out changes; that is why
// Vec3Cross(a, a, b) works.
Vec3& Store(Vec3& out, double x, double y, double z) {
  out.x = static_cast<float>(x);
  out.y = static_cast<float>(y);
  out.z = static_cast<float>(z);
  return out;
}

// Casting one factor promotes the other. A product of two floats is exact in double, so only the
// additions round.
double DotD(const Vec3& a, const Vec3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

// Brings `hi` (the larger angle) within half a turn of `lo`.
void UnwrapLarger(float& hi, float lo) {
  const double diff = static_cast<double>(hi) - lo;
  if (diff < kMaxUnwrapTurns * kTurn) {
    // Whole turns one at a time, in float, as the blends always did.
    for (int i = 0; i < 64 && hi - lo >= kTurn; ++i) hi -= kTurn;
  }
  // Also catches close but huge angles: near 1e9 floats lie 64 apart, so the loop's subtractions
  // leave hi unchanged.
  if (static_cast<double>(hi) - lo >= kTurn) {
    // Far apart (1e30 from a broken file): one reduction instead of a loop
    // that would never end because subtracting a turn changes nothing.
    hi = static_cast<float>(lo + std::fmod(static_cast<double>(hi) - lo, static_cast<double>(kTurn)));
  }
  // The difference is now below one turn. With lo = 0, hi = 4 becomes about -2.283, so hi may end
  // up below lo.
  if (hi - lo > kHalfTurn) hi -= kTurn;
}

}  // namespace

Vec3& Vec3Set(Vec3& out, float x, float y, float z) {
  out = {x, y, z};
  return out;
}

Vec3& Vec3Copy(Vec3& out, const Vec3& v) {
  out = v;
  return out;
}

Vec3& Vec3Add(Vec3& out, const Vec3& a, const Vec3& b) {
  return Store(out, static_cast<double>(a.x) + b.x, static_cast<double>(a.y) + b.y, static_cast<double>(a.z) + b.z);
}

Vec3& Vec3Sub(Vec3& out, const Vec3& a, const Vec3& b) {
  return Store(out, static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y, static_cast<double>(a.z) - b.z);
}

Vec3& Vec3Scale(Vec3& out, const Vec3& v, float s) {
  return Store(out, static_cast<double>(v.x) * s, static_cast<double>(v.y) * s, static_cast<double>(v.z) * s);
}

float Vec3Dot(const Vec3& a, const Vec3& b) { return static_cast<float>(DotD(a, b)); }

// Order matters: x cross y gives +z, and swapping the operands flips the sign.
Vec3& Vec3Cross(Vec3& out, const Vec3& a, const Vec3& b) {
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  return Store(out, ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

float Vec3LengthSq(const Vec3& v) { return static_cast<float>(DotD(v, v)); }

// The root is taken before narrowing, so a length of 1e30 survives although its square, 1e60,
// exceeds float range.
float Vec3Length(const Vec3& v) { return static_cast<float>(std::sqrt(DotD(v, v))); }

float Vec3DistanceSq(const Vec3& a, const Vec3& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
               dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

int Vec3IsZero(const Vec3& v) {
  return std::fabs(v.x) <= kVecTolerance && std::fabs(v.y) <= kVecTolerance && std::fabs(v.z) <= kVecTolerance;
}

int Vec3NearlyEqual(const Vec3& a, const Vec3& b) {
  return std::fabs(static_cast<double>(a.x) - b.x) <= kVecTolerance &&
         std::fabs(static_cast<double>(a.y) - b.y) <= kVecTolerance &&
         std::fabs(static_cast<double>(a.z) - b.z) <= kVecTolerance;
}

Vec3& Vec3Normalize(Vec3& out, const Vec3& v) {
  // Avoids dividing by zero. The result is then not a unit vector: (0.0004, 0, 0) keeps its length
  // of 0.0004.
  if (Vec3IsZero(v)) return Vec3Copy(out, v);
  const double len = std::sqrt(DotD(v, v));
  return Store(out, v.x / len, v.y / len, v.z / len);
}

Vec3& Vec3TransformCoord(Vec3& out, const Vec3& p, const Mat4& m) {
  const double px = p.x, py = p.y, pz = p.z;
  // A fourth column of (0, 0, 0, 1) gives w = 1, and the division below is skipped.
  const double w = px * m.m[0][3] + py * m.m[1][3] + pz * m.m[2][3] + m.m[3][3];
  double x = px * m.m[0][0] + py * m.m[1][0] + pz * m.m[2][0] + m.m[3][0];
  double y = px * m.m[0][1] + py * m.m[1][1] + pz * m.m[2][1] + m.m[3][1];
  double z = px * m.m[0][2] + py * m.m[1][2] + pz * m.m[2][2] + m.m[3][2];
  if (std::fabs(w - 1.0) > kVecTolerance) {
    x /= w;
    y /= w;
    z /= w;
  }
  return Store(out, x, y, z);
}

Vec4& Vec3ToVec4(Vec4& out, const Vec3& v) {
  out = {v.x, v.y, v.z, 1.0f};
  return out;
}

Vec4& Vec4Transform(Vec4& out, const Vec4& v, const Mat4& m) {
  const double in[4] = {v.x, v.y, v.z, v.w};
  double r[4];
  // All four sums go to r first, since out may be v. Unlike Vec3TransformCoord, w is kept and not
  // divided out.
  for (int c = 0; c < 4; ++c) r[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
  out = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
  return out;
}

Vec4d& Vec4TransformD(Vec4d& out, const Vec4d& v, const Mat4& m) {
  const double in[4] = {v.x, v.y, v.z, v.w};
  double r[4];
  for (int c = 0; c < 4; ++c) r[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
  out = {r[0], r[1], r[2], r[3]};
  return out;
}

double Vec4DotD(const Vec4d& a, const Vec4d& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Adding d before narrowing keeps small distances accurate when two large terms nearly cancel.
float PlaneDistance(const Plane& plane, const Vec3& p) { return static_cast<float>(DotD(plane.n, p) + plane.d); }

Mat4& MatrixTranslationOnly(Mat4& out, const Mat4& m) {
  // Saved first because out may be m, which MatIdentity would overwrite.
  const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
  plat::MatIdentity(out);
  out.m[3][0] = tx;
  out.m[3][1] = ty;
  out.m[3][2] = tz;
  return out;
}

Vec3& NormalToTiltAngles(const Vec3& n, Vec3& out) {
  const double z = std::clamp(static_cast<double>(n.z), -1.0, 1.0);
  const double x = std::clamp(static_cast<double>(n.x), -1.0, 1.0);
  // The up normal (0, 1, 0) gives no tilt; (0.5, 0.866, 0) gives a z angle of about -0.524.
  return Store(out, std::asin(z), 0.0, -std::asin(x));
}

void AngleUnwrap(float& a, float& b) {
  // An infinite difference would come out of fmod as NaN.
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  // UnwrapLarger needs hi >= lo. For a = 6.2 and b = 0.1, a becomes about -0.083; equal angles
  // stay unchanged.
  if (a > b) {
    UnwrapLarger(a, b);
  } else {
    UnwrapLarger(b, a);
  }
}

uint8_t& SetBit(uint8_t& byte, int n, int on) {
  // Also keeps the shift count below from going negative at n = 0.
  if (n < 1 || n > 8) return byte;
  // For n = 3 the mask is 0x04, and clearing it from 0x07 leaves 0x03.
  const auto bit = static_cast<uint8_t>(1u << (n - 1));
  byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
  return byte;
}
