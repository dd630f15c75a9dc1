#pragma once
// The matrix constructors the game uses, in place of D3DX: row vectors
// multiplied from the left (p' = p·M), translation in row 3, left-handed
// coordinates, angles in radians. Computed in double, stored in float; every
// output may be one of the inputs.
namespace plat {

struct Vec3 {
  float x, y, z;
};
struct Vec4 {
  float x, y, z, w;
};
struct Mat4 {
  float m[4][4];  // m[row][column]
};

Mat4& MatIdentity(Mat4& out);
Mat4& MatMultiply(Mat4& out, const Mat4& a, const Mat4& b);  // a·b: a applied first
Mat4& MatTranslation(Mat4& out, float x, float y, float z);
Mat4& MatScaling(Mat4& out, float sx, float sy, float sz);
Mat4& MatRotationX(Mat4& out, float angle);
Mat4& MatRotationY(Mat4& out, float angle);
Mat4& MatRotationZ(Mat4& out, float angle);
// View matrix of an eye at `eye` looking at `at`, with `up` roughly up.
Mat4& MatLookAtLH(Mat4& out, const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective with vertical field of view `fovy`, aspect width/height; clip
// z runs from 0 at the near plane to w at the far plane.
Mat4& MatProjectionFovLH(Mat4& out, float fovy, float ratio, float zn, float zf);
// General inverse. false, `out` untouched, when the determinant is 0 or not
// finite.
bool MatInverse(Mat4& out, const Mat4& a);

}  // namespace plat
