/*
 * Builds, multiplies and inverts 4x4 matrices for row vectors, with translation in the fourth row.
 * Results are computed in double in a local array and reach the caller's matrix only through Store
 * as the last step, so out may be the same object as an input matrix. Most functions return out so
 * that calls can nest; inversion returns a bool instead and leaves out untouched when it fails.
 */
#include "platform/matrix.h"

#include <cmath>
#include <utility>

namespace plat {

namespace {

using D4 = double[4][4];

Mat4& Store(Mat4& out, const D4& d) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = static_cast<float>(d[r][c]);
  return out;
}

void Identity(D4& d) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d[r][c] = r == c ? 1.0 : 0.0;
}

struct D3 {
  double x, y, z;
};
D3 ToD(const Vec3& v) { return {v.x, v.y, v.z}; }
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector comes back unchanged, which avoids a division by zero.
D3 Norm(const D3& v) {
  const double len = std::sqrt(Dot(v, v));
  if (len == 0.0) return v;
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

Mat4& MatIdentity(Mat4& out) {
  D4 d;
  Identity(d);
  return Store(out, d);
}

// With row vectors the product applies a first, then b.
Mat4& MatMultiply(Mat4& out, const Mat4& a, const Mat4& b) {
  D4 d;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[r][k]) * b.m[k][c];
      d[r][c] = s;
    }
  return Store(out, d);
}

Mat4& MatTranslation(Mat4& out, float x, float y, float z) {
  D4 d;
  Identity(d);
  d[3][0] = x;
  d[3][1] = y;
  d[3][2] = z;
  return Store(out, d);
}

Mat4& MatScaling(Mat4& out, float sx, float sy, float sz) {
  D4 d;
  Identity(d);
  d[0][0] = sx;
  d[1][1] = sy;
  d[2][2] = sz;
  return Store(out, d);
}

// A quarter turn takes +Y to +Z, as row 1 becomes (0, 0, 1).
Mat4& MatRotationX(Mat4& out, float angle) {
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  D4 d;
  Identity(d);
  d[1][1] = c;
  d[1][2] = s;
  d[2][1] = -s;
  d[2][2] = c;
  return Store(out, d);
}

// The minus sign sits in row 0 here, unlike X and Z: a quarter turn takes +Z to +X.
Mat4& MatRotationY(Mat4& out, float angle) {
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  D4 d;
  Identity(d);
  d[0][0] = c;
  d[0][2] = -s;
  d[2][0] = s;
  d[2][2] = c;
  return Store(out, d);
}

Mat4& MatRotationZ(Mat4& out, float angle) {
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  D4 d;
  Identity(d);
  d[0][0] = c;
  d[0][1] = s;
  d[1][0] = -s;
  d[1][1] = c;
  return Store(out, d);
}

Mat4& MatLookAtLH(Mat4& out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  const D3 e = ToD(eye);
  const D3 z = Norm(Sub(ToD(at), e));
  // If up is parallel to the view direction the cross product is zero, so x and y are both zero
  // and the matrix has no inverse.
  const D3 x = Norm(Cross(ToD(up), z));
  const D3 y = Cross(z, x);
  // The camera axes are columns, so a point is dotted with each one; the last row moves the eye to
  // the origin.
  const D4 d = {{x.x, y.x, z.x, 0.0},
                {x.y, y.y, z.y, 0.0},
                {x.z, y.z, z.z, 0.0},
                {-Dot(x, e), -Dot(y, e), -Dot(z, e), 1.0}};
  return Store(out, d);
}

Mat4& MatProjectionFovLH(Mat4& out, float fovy, float ratio, float zn, float zf) {
  const double ys = 1.0 / std::tan(static_cast<double>(fovy) / 2.0);
  const double xs = ys / ratio;
  // Needs zf different from zn. The 1.0 in row 2 copies view z into w, so after the divide depth
  // runs from 0 at zn to 1 at zf. With zn = 1 and zf = 101, q = 1.01 and z = 101 gives (102.01 -
  // 1.01) / 101 = 1.
  const double q = static_cast<double>(zf) / (static_cast<double>(zf) - zn);
  const D4 d = {{xs, 0.0, 0.0, 0.0}, {0.0, ys, 0.0, 0.0}, {0.0, 0.0, q, 1.0}, {0.0, 0.0, -zn * q, 0.0}};
  return Store(out, d);
}

bool MatInverse(Mat4& out, const Mat4& a) {
  // Gauss-Jordan elimination with partial pivoting on [A | I].
  double w[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      w[r][c] = a.m[r][c];
      w[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  double det = 1.0;
  for (int col = 0; col < 4; ++col) {
    // Taking the largest remaining entry of the column limits rounding error and finds a usable
    // row when the diagonal holds zero.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(w[r][col]) > std::fabs(w[pivot][col])) pivot = r;
    const double p = w[pivot][col];
    // A zero pivot means the matrix is singular; the finite test also stops NaN and infinity.
    if (p == 0.0 || !std::isfinite(p)) return false;
    if (pivot != col) {
      for (int c = 0; c < 8; ++c) std::swap(w[pivot][c], w[col][c]);
      det = -det;
    }
    det *= p;
    // Divides by the copy p, because this loop overwrites the pivot entry itself; f below is
    // copied for the same reason.
    for (int c = 0; c < 8; ++c) w[col][c] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = w[r][col];
      if (f == 0.0) continue;
      for (int c = 0; c < 8; ++c) w[r][c] -= f * w[col][c];
    }
  }
  if (det == 0.0 || !std::isfinite(det)) return false;
  D4 d;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Each entry is checked before Store runs, so a failure here still leaves out as it was.
      if (!std::isfinite(w[r][c + 4])) return false;
      d[r][c] = w[r][c + 4];
    }
  Store(out, d);
  return true;
}

}  // namespace plat
