// The geometric tests between two placed collision volumes and between a
// volume and a probe segment: the dispatch, the shared predicates and the
// tests that involve a sphere or a segment. Two meshes are mesh_sweep.cpp.
//
// Rules on results: a test returns 1 on a hit; without outputs it answers
// overlap only. Time, normal and plane offset are computed only when the mesh
// of the pair carries a level code (two spheres always give a time and never
// a normal). Outputs are written only on a hit, so a record keeps its
// defaults (time 10000.0, zero normal, offset 0, face -1) for what a test did
// not compute.
#include <cmath>
#include <limits>

#include "assets/collision_shape.h"
#include "engine/error_report.h"
#include "engine/vector3.h"

namespace {

constexpr float kEps = kVecTolerance;
constexpr float kInf = std::numeric_limits<float>::infinity();

double DotD(const Vec3& a, const Vec3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

// (v0 - p) x (v1 - v0): zero when p lies on the line of the edge.
Vec3 CornerCross(const Vec3& p, const Vec3& v0, const Vec3& v1) {
  Vec3 a, b, c;
  Vec3Sub(a, v0, p);
  Vec3Sub(b, v1, v0);
  return Vec3Cross(c, a, b);
}

// The walk of the inside tests: the unit direction of every edge's corner
// cross (cross(k) for edge k of `edges`) must stay within kEps of the first
// edge's, or the point lies outside (0). A zero cross, the point on the line
// of an edge, gives `on_edge_line` at once.
template <typename Cross>
int SameSideOfEdges(int edges, int on_edge_line, Cross cross) {
  Vec3 first = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < edges; ++k) {
    const Vec3 c = cross(k);
    if (Vec3IsZero(c)) return on_edge_line;
    Vec3 n;
    Vec3Normalize(n, c);
    if (k == 0) {
      first = n;
    } else if (Vec3Dot(n, first) < -kEps) {
      return 0;
    }
  }
  return 1;
}

// Whether the sphere (centre q, radius r) touches face f of the mesh: through
// its interior (the foot point inside the face, r > |s|) or along one of its
// edges (the edge's segment passes through the sphere). Faces of fewer than
// three corners are never touched.
bool SphereTouchesFace(const CollisionShape& mesh, int f, const Vec3& q, double r, float s) {
  const int corners = mesh.FaceRefCount(f);
  if (corners < 3) return false;
  const ColFace& plane = mesh.world_planes[f];
  if (r > std::fabs(s)) {
    Vec3 step, foot;
    Vec3Scale(step, plane.normal, s);
    Vec3Sub(foot, q, step);
    if (mesh.FaceBoxMeets(f, {foot, foot}) && mesh.IsInsideFace(foot, f)) return true;
  }
  for (int k = 0; k < corners; ++k) {
    const Vec3 v0 = mesh.GetCorner(f, k, 0);
    const Vec3 v1 = mesh.GetCorner(f, k, 1);
    const double ex = static_cast<double>(v1.x) - v0.x, ey = static_cast<double>(v1.y) - v0.y,
                 ez = static_cast<double>(v1.z) - v0.z;
    const double wx = static_cast<double>(v0.x) - q.x, wy = static_cast<double>(v0.y) - q.y,
                 wz = static_cast<double>(v0.z) - q.z;
    const double a = ex * ex + ey * ey + ez * ez;
    if (!(a > 0.0)) continue;  // an edge of no length touches nothing
    const double b = wx * ex + wy * ey + wz * ez;
    const double disc = b * b - a * (wx * wx + wy * wy + wz * wz - r * r);
    if (!(disc >= 0.0)) continue;
    const double root = std::sqrt(disc);
    const double u1 = (-b - root) / a;
    const double u2 = (root - b) / a;
    // The part of the edge's line inside the sphere overlaps the edge: an
    // edge lying wholly inside the sphere touches too; a corner touched
    // tangentially does not.
    if (u1 < 1.0 && u2 > 0.0) return true;
  }
  return false;
}

// The sphere test over every face (faces null) or the listed ones in order;
// the first face touched ends it.
int SphereAgainstFaces(const CollisionShape& mesh, const int* faces, int count, const CollisionShape& sphere, int* face,
                       float* time, Vec3* normal, float* plane_d) {
  if (!mesh.world_planes || !mesh.world_boxes || !mesh.geometry) return 0;
  const Vec3 q = sphere.world_centre;
  const double r = sphere.world_radius;
  // A face the sphere touches has a point within r of the centre: its box
  // meets the sphere's.
  const float rf = sphere.world_radius;
  const ColAabb reach = {{q.x - rf, q.y - rf, q.z - rf}, {q.x + rf, q.y + rf, q.z + rf}};
  int touched = -1;
  auto test = [&](int f) {
    if (f < 0 || f >= mesh.face_count || !mesh.FaceBoxMeets(f, reach)) return false;
    if (!SphereTouchesFace(mesh, f, q, r, CollisionShape::PlaneDistance(mesh.world_planes[f], q))) return false;
    touched = f;
    return true;
  };
  if (faces) {
    for (int i = 0; i < count && !test(faces[i]); ++i) {
    }
  } else if (!mesh.VisitGridFaces(reach.lo.x, reach.lo.z, reach.hi.x, reach.hi.z, test)) {
    // Every face in order; a large mesh's grid gives those near the sphere, in the same order.
    for (int f = 0; f < count && !test(f); ++f) {
    }
  }
  if (touched < 0) return 0;
  if (!mesh.IsLevelCode() || (!face && !time && !normal && !plane_d)) return 1;
  const ColFace& plane = mesh.world_planes[touched];
  if (time) *time = CollisionShape::SphereFaceTime(mesh, touched, sphere, CollisionShape::PlaneDistance(plane, q));
  if (normal) *normal = plane.normal;
  if (plane_d) *plane_d = plane.d;
  if (face) *face = touched;
  return 1;
}

bool IsTestKind(int kind) { return kind == kShapeSphere || kind == kShapeMesh; }

}  // namespace

// ---- dispatch ----

int CollisionShape::CheckHit(const CollisionShape& y, float* time, Vec3* normal, float* plane_d,
                             const Vec3* hint_normal) const {
  if (!IsTestKind(kind)) {
    ShowError("未定義の形状です。");
    return 0;
  }
  if (!IsTestKind(y.kind)) return 0;  // a second volume of undefined kind never hits
  if (kind == kShapeSphere) {
    if (y.kind == kShapeSphere) return HitSphereSphere(*this, y, time);
    return HitMeshSphere(y, *this, time, normal, plane_d);
  }
  if (y.kind == kShapeSphere) return HitMeshSphere(*this, y, time, normal, plane_d);
  return HitMeshMesh(*this, y, time, normal, plane_d, hint_normal);
}

int CollisionShape::CheckFaceListHit(const int* faces, int count, const CollisionShape& y, int* face, float* time,
                                     Vec3* normal, float* plane_d) const {
  if (kind != kShapeMesh) {
    ShowError("平面以外はできません。");
    return 0;
  }
  if (y.kind == kShapeSphere) return HitFaceListSphere(*this, faces, count, y, face, time, normal, plane_d);
  if (y.kind == kShapeMesh) return HitFaceListMesh(*this, faces, count, y, face, time, normal, plane_d);
  return 0;
}

int CollisionShape::CheckLineHit(const Vec3& s, const Vec3& e, ColFace* plane, float* height) const {
  if (kind == kShapeSphere) return LineHitSphere(s, e, plane, height);
  if (kind == kShapeMesh) return LineHitMesh(s, e, plane, height);
  ShowError("未定義の形状です。");
  return 0;
}

// ---- shared predicates ----

float CollisionShape::PlaneDistance(const ColFace& plane, const Vec3& p) {
  return static_cast<float>(DotD(plane.normal, p) + plane.d);
}

int CollisionShape::SegmentCrossesPlane(const ColFace& plane, const Vec3& a, const Vec3& b, int touching) {
  float h = PlaneDistance(plane, a);
  float l = PlaneDistance(plane, b);
  if (std::fabs(h) <= kEps) h = 0.0f;
  if (std::fabs(l) <= kEps) l = 0.0f;
  const double hl = static_cast<double>(h) * l;
  if (!touching) return hl < 0.0;
  return hl <= 0.0 && h != l;
}

Vec3 CollisionShape::LinePlanePoint(const ColFace& plane, const Vec3& a, const Vec3& dir) {
  const double u = -(DotD(plane.normal, a) + plane.d) / DotD(plane.normal, dir);
  return {static_cast<float>(a.x + u * dir.x), static_cast<float>(a.y + u * dir.y),
          static_cast<float>(a.z + u * dir.z)};
}

float CollisionShape::CrossingParam(const Vec3& a, const Vec3& dir, const Vec3& x) {
  if (std::fabs(dir.x) > kEps) return static_cast<float>((static_cast<double>(x.x) - a.x) / dir.x);
  if (std::fabs(dir.y) > kEps) return static_cast<float>((static_cast<double>(x.y) - a.y) / dir.y);
  return static_cast<float>((static_cast<double>(x.z) - a.z) / dir.z);
}

float CollisionShape::SegmentPlaneParam(const ColFace& plane, const Vec3& h, const Vec3& g) {
  const bool h_on = std::fabs(PlaneDistance(plane, h)) <= kEps;
  const bool g_on = std::fabs(PlaneDistance(plane, g)) <= kEps;
  if ((Vec3NearlyEqual(h, g) && h_on) || g_on) return 0.0f;
  Vec3 dir;
  Vec3Sub(dir, h, g);
  return CrossingParam(g, dir, LinePlanePoint(plane, g, dir));
}

int CollisionShape::IsInsideFace(const Vec3& p, int face) const {
  const int corners = FaceRefCount(face);
  if (corners < 3) return 0;  // no polygon behind the plane
  // On the line of an edge: outside.
  return SameSideOfEdges(corners, 0,
                         [&](int k) { return CornerCross(p, GetCorner(face, k, 0), GetCorner(face, k, 1)); });
}

int CollisionShape::IsInsideQuad(const Vec3& p, const Vec3& q0, const Vec3& q1, const Vec3& q2, const Vec3& q3) {
  const Vec3* const q[4] = {&q0, &q1, &q2, &q3};
  // On the line of an edge: inside.
  return SameSideOfEdges(4, 1, [&](int k) { return CornerCross(p, *q[k], *q[(k + 1) % 4]); });
}

float CollisionShape::SphereFaceTime(const CollisionShape& mesh, int face, const CollisionShape& sphere, float s) {
  Vec3 start;
  Vec3TransformCoord(start, sphere.local_centre, sphere.previous_matrix);
  const float s_prev = PlaneDistance(mesh.GetPrevPlane(face), start);
  if (s_prev == s) return kInf;
  return static_cast<float>((static_cast<double>(s_prev) - sphere.world_radius) / (static_cast<double>(s_prev) - s));
}

// ---- spheres ----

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
  *time = p == d ? kInf : r / (p - d);
  return 1;
}

int CollisionShape::HitMeshSphere(const CollisionShape& mesh, const CollisionShape& sphere, float* time, Vec3* normal,
                                  float* plane_d) {
  return SphereAgainstFaces(mesh, nullptr, mesh.face_count, sphere, nullptr, time, normal, plane_d);
}

int CollisionShape::HitFaceListSphere(const CollisionShape& mesh, const int* faces, int count,
                                      const CollisionShape& sphere, int* face, float* time, Vec3* normal,
                                      float* plane_d) {
  if (!faces) return 0;
  return SphereAgainstFaces(mesh, faces, count, sphere, face, time, normal, plane_d);
}

// ---- segments ----

int CollisionShape::LineHitMesh(const Vec3& s, const Vec3& e, ColFace* plane, float* height) const {
  if (!world_planes || !world_boxes || !geometry) return 0;
  Vec3 dir;
  Vec3Sub(dir, e, s);
  float best = 10.0f;
  int best_face = -1;
  auto test = [&](int f) {
    const ColFace& p = world_planes[f];
    if (!SegmentCrossesPlane(p, s, e, 1)) return;
    const Vec3 x = LinePlanePoint(p, s, dir);
    if (!FaceBoxMeets(f, {x, x}) || !IsInsideFace(x, f)) return;
    const float t = SegmentPlaneParam(p, e, s);
    if (t < best) {  // the first of equal parameters stays
      best = t;
      best_face = f;
    }
  };
  // A vertical segment meets planes at its own x and z: only the faces of
  // that grid cell can hold the point (in ascending order, as a scan).
  const bool vertical = s.x == e.x && s.z == e.z;
  if (!vertical || !VisitGridFaces(s.x, s.z, s.x, s.z, [&test](int f) {
        test(f);
        return false;
      })) {
    for (int f = 0; f < face_count; ++f) test(f);
  }
  if (best_face < 0) return 0;
  if (!plane || !height) return 1;
  *plane = world_planes[best_face];
  *height = static_cast<float>((static_cast<double>(s.y) + static_cast<double>(best) * dir.y) - s.y);
  return 1;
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
