// The geometric tests between two placed collision volumes and between a
// volume and a probe segment. Spheres are tested here; the mesh rows join
// with the mesh loader (no mesh can exist before it).
#include <cmath>
#include <limits>

#include "assets/collision_shape.h"
#include "engine/error_report.h"
#include "engine/vector3.h"

int CollisionShape::CheckHit(const CollisionShape& y, float* time, Vec3* normal, float* plane_d,
                             const Vec3* hint_normal) const {
  (void)normal;
  (void)plane_d;
  (void)hint_normal;
  if (kind != kShapeSphere && kind != kShapeMesh) {
    ShowError("未定義の形状です。");
    return 0;
  }
  if (kind == kShapeSphere && y.kind == kShapeSphere) return HitSphereSphere(*this, y, time);
  // The rows with a mesh follow with the mesh geometry; a second volume of
  // undefined kind never hits.
  return 0;
}

int CollisionShape::HitSphereSphere(const CollisionShape& x, const CollisionShape& y, float* time) {
  const double reach = static_cast<double>(x.world_radius) + y.world_radius;
  const float r = static_cast<float>(reach * reach);
  const float d = Vec3DistanceSq(x.world_centre, y.world_centre);
  if (!(d < r)) return 0;
  if (!time) return 1;
  // The same pair at the start of the sweep, under the previous matrices.
  Vec3 px;
  Vec3 py;
  Vec3TransformCoord(px, x.local_centre, x.previous_matrix);
  Vec3TransformCoord(py, y.local_centre, y.previous_matrix);
  const float p = Vec3DistanceSq(px, py);
  *time = p == d ? std::numeric_limits<float>::infinity() : r / (p - d);
  return 1;
}

int CollisionShape::CheckLineHit(const Vec3& s, const Vec3& e, ColFace* plane, float* height) const {
  if (kind == kShapeSphere) return LineHitSphere(s, e, plane, height);
  if (kind == kShapeMesh) return 0;
  ShowError("未定義の形状です。");
  return 0;
}

int CollisionShape::LineHitSphere(const Vec3& s, const Vec3& e, ColFace* plane, float* height) const {
  // |S + p D - Q| = r as a quadratic in p.
  const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y,
               dz = static_cast<double>(e.z) - s.z;
  const double wx = static_cast<double>(s.x) - world_centre.x, wy = static_cast<double>(s.y) - world_centre.y,
               wz = static_cast<double>(s.z) - world_centre.z;
  const double a = dx * dx + dy * dy + dz * dz;
  if (a == 0.0) return 0;  // a segment of no length crosses nothing
  const double b = 2.0 * (dx * wx + dy * wy + dz * wz);
  const double r = world_radius;
  const double c = wx * wx + wy * wy + wz * wz - r * r;
  const double disc = b * b - 4.0 * a * c;
  if (!(disc >= 0.0)) return 0;
  const double root = std::sqrt(disc);
  const double p1 = (-b - root) / (2.0 * a);
  const double p2 = (-b + root) / (2.0 * a);
  double p;
  if (p1 >= 0.0 && p1 <= 1.0) {
    p = p1;
  } else if (p2 >= 0.0 && p2 <= 1.0) {
    p = p2;
  } else {
    return 0;
  }
  if (!plane || !height) return 1;
  const Vec3 hit = {static_cast<float>(s.x + p * dx), static_cast<float>(s.y + p * dy),
                    static_cast<float>(s.z + p * dz)};
  Vec3 n;
  Vec3Sub(n, hit, world_centre);
  Vec3Normalize(plane->normal, n);
  *height = hit.y - s.y;
  return 1;
}

int CollisionShape::CheckLineSphere(const Vec3& s, const Vec3& e) const {
  // The discriminant of |S + p D - Q| = r, divided by 4: a real root exists
  // when it is not negative. The line is unbounded.
  Vec3 d;
  Vec3 w;
  Vec3Sub(d, e, s);
  Vec3Sub(w, s, world_centre);
  const double dw = Vec3Dot(d, w);
  const double dd = Vec3Dot(d, d);
  const double r = world_radius;
  const double ww = Vec3Dot(w, w);
  return dw * dw - dd * (ww - r * r) >= -kVecTolerance;
}
