#pragma once
// The vector helpers all geometry code shares, on the platform's Vec3, Vec4
// and Mat4 (row vectors, p' = p·M, translation in row 3). Every function
// writes its result through its output argument and returns it, so calls nest;
// the output may be one of the inputs. Sums are computed in double and rounded
// to float when stored. Zero and equality tests use the tolerance 0.0005.
#include <cstdint>

#include "platform/matrix.h"

using Vec3 = plat::Vec3;
using Vec4 = plat::Vec4;
using Mat4 = plat::Mat4;

struct Vec4d {  // the spline evaluation's 4-vector
  double x, y, z, w;
};

struct Plane {  // n · p + d = 0 for a point p on the plane; n is a unit vector
  Vec3 n;
  float d;
};

constexpr float kVecTolerance = 0.0005f;

Vec3& Vec3Set(Vec3& out, float x, float y, float z);
Vec3& Vec3Copy(Vec3& out, const Vec3& v);
Vec3& Vec3Add(Vec3& out, const Vec3& a, const Vec3& b);
Vec3& Vec3Sub(Vec3& out, const Vec3& a, const Vec3& b);
Vec3& Vec3Scale(Vec3& out, const Vec3& v, float s);
float Vec3Dot(const Vec3& a, const Vec3& b);
Vec3& Vec3Cross(Vec3& out, const Vec3& a, const Vec3& b);
float Vec3LengthSq(const Vec3& v);
float Vec3Length(const Vec3& v);
float Vec3DistanceSq(const Vec3& a, const Vec3& b);
int Vec3IsZero(const Vec3& v);                       // 1: every |component| <= 0.0005
int Vec3NearlyEqual(const Vec3& a, const Vec3& b);   // 1: every component differs by <= 0.0005
Vec3& Vec3Normalize(Vec3& out, const Vec3& v);       // a vector Vec3IsZero holds for is copied unchanged
// The point (p, 1) times m, divided by its w only when w differs from 1 by
// more than 0.0005.
Vec3& Vec3TransformCoord(Vec3& out, const Vec3& p, const Mat4& m);
Vec4& Vec3ToVec4(Vec4& out, const Vec3& v);          // (x, y, z, 1)
Vec4& Vec4Transform(Vec4& out, const Vec4& v, const Mat4& m);
Vec4d& Vec4TransformD(Vec4d& out, const Vec4d& v, const Mat4& m);
double Vec4DotD(const Vec4d& a, const Vec4d& b);
float PlaneDistance(const Plane& plane, const Vec3& p);  // signed; positive on the normal's side
Mat4& MatrixTranslationOnly(Mat4& out, const Mat4& m);    // identity with m's translation row
// (asin(n.z), 0, -asin(n.x)): the x and z angles that tilt the up axis toward
// the unit normal n. Components slightly outside [-1, 1] (normals read from
// files) are clamped first, so the angles stay finite.
Vec3& NormalToTiltAngles(const Vec3& n, Vec3& out);
// Moves the larger of the two angles by whole turns until they differ by at
// most half a turn. Angles that are not finite are left as they are; a
// difference of 64 turns or more is reduced in one step.
void AngleUnwrap(float& a, float& b);
// Sets (on nonzero) or clears bit n - 1 of the byte; n outside 1..8 changes nothing.
uint8_t& SetBit(uint8_t& byte, int n, int on);
