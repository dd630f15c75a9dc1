// The swept test of two polygon meshes: whether mesh B (the volume being
// swept) entered mesh A during this frame's motion, relative to A's, and when
// A is level geometry the time within the sweep (0 at the previous placement,
// 1 at the current one) with a contact normal and plane, or, when the two
// overlapped from the start, time 10000.0 with a push-out vector.
//
// Faces of A are first marked: 0 takes no part (the hint normal's face, or B
// moving away from it), 255 B's previous centre was behind it, 1 a front face
// B approaches. Then every edge of B that pierces a marked face is timed
// against the faces marked 1, or, failing that, against A's edges, or gives a
// push-out step. With no piercing edge a fast B may have tunnelled through a
// thin A, which is found along the path of its centre.
//
// The full form marks every face of A in A's shared marks. The face-list
// form works on the listed faces alone, sorted and without repeats, with the
// marks in a small local array: faces outside the list would be marked 0 and
// take no part, so the results are those of marking every face.
#include <algorithm>
#include <cmath>

#include "assets/collision_shape.h"
#include "engine/vector3.h"

namespace {

constexpr float kEps = kVecTolerance;
constexpr float kStartBest = 2.0f;
constexpr int kLocalFaces = 16;  // list form: marks kept on the stack up to this many faces
constexpr float kParallelEdges = 1e-3f;

enum Mark : uint8_t { kMarkNone = 0, kMarkFront = 1, kMarkBehind = 255 };

// The faces of A taking part, with their marks: face i of the set is
// list[i], or i itself when there is no list.
struct FaceSet {
  const int* list;
  uint8_t* marks;
  int count;
  int Face(int i) const { return list ? list[i] : i; }
};

bool Accepted(float t) { return std::isfinite(t) && std::fabs(t) < 2.0f; }

uint8_t MarkFace(const ColFace& plane, const Vec3& bp, const Vec3& rel, const Vec3* hint) {
  if (hint && Vec3NearlyEqual(plane.normal, *hint)) return kMarkNone;
  if (CollisionShape::PlaneDistance(plane, bp) < -kEps) return kMarkBehind;
  if (Vec3Dot(rel, plane.normal) > kEps) return kMarkNone;  // B moves away from it
  return kMarkFront;
}

struct SweepOut {
  int* face;
  float* time;
  Vec3* normal;
  float* plane_d;
};

// What every part of the test needs of the motion: B's centre at the start
// of the sweep, B's motion relative to A's (the same for its centre), B's
// box now, and whether B moved far enough to tunnel.
struct Motion {
  Vec3 bp;
  Vec3 rel;
  ColAabb b_box;
  bool may_tunnel;
};

Motion Measure(const CollisionShape& a, const CollisionShape& b) {
  Motion m;
  Vec3TransformCoord(m.bp, b.local_centre, b.previous_matrix);
  const Vec3 mb = b.GetMoveVect();
  const Vec3 ma = a.GetMoveVect();
  Vec3Sub(m.rel, mb, ma);
  m.may_tunnel = !(Vec3Dot(m.rel, m.rel) <= b.shortest_edge * b.shortest_edge);
  // A point where an edge of B crosses a plane lies in B's box; inside a
  // face it lies in the face's box too.
  m.b_box = {b.world_vertices[0], b.world_vertices[0]};
  for (int v = 1; v < b.vertex_count; ++v) {
    const Vec3& p = b.world_vertices[v];
    m.b_box.lo = {std::min(m.b_box.lo.x, p.x), std::min(m.b_box.lo.y, p.y), std::min(m.b_box.lo.z, p.z)};
    m.b_box.hi = {std::max(m.b_box.hi.x, p.x), std::max(m.b_box.hi.y, p.y), std::max(m.b_box.hi.z, p.z)};
  }
  return m;
}

int Sweep(const CollisionShape& a, const FaceSet& set, const CollisionShape& b, const Motion& motion, bool sum_push,
          const SweepOut& out) {
  const bool level = a.IsLevelCode() != 0;
  const Vec3& bp = motion.bp;
  const Vec3& rel = motion.rel;
  const ColAabb& b_box = motion.b_box;
  float best = kStartBest;
  int best_face = -1;
  bool pierced = false;
  bool stuck = false;
  Vec3 push = {0.0f, 0.0f, 0.0f};

  for (int i = 0; i < set.count; ++i) {
    if (set.marks[i] == kMarkNone) continue;
    const int j = set.Face(i);
    if (!a.FaceBoxMeets(j, b_box)) continue;
    const ColFace& plane_j = a.world_planes[j];
    for (int e = 0; e < b.edge_count; ++e) {
      const Vec3 p0 = b.GetEdgeVertex(e, 0);
      const Vec3 p1 = b.GetEdgeVertex(e, 1);
      if (!CollisionShape::SegmentCrossesPlane(plane_j, p0, p1, 0)) continue;
      Vec3 along;
      Vec3Sub(along, p1, p0);
      if (!a.IsInsideFace(CollisionShape::LinePlanePoint(plane_j, p0, along), j)) continue;
      if (!level || !out.time) return 1;
      pierced = true;
      const Vec3 q0 = b.GetPrevEdgeVertex(e, 0);
      const Vec3 q1 = b.GetPrevEdgeVertex(e, 1);

      // Crossing times against the front faces whose plane an end's path meets.
      bool timed = false;
      for (int k = 0; k < set.count; ++k) {
        if (set.marks[k] != kMarkFront) continue;
        const ColFace& plane_k = a.world_planes[set.Face(k)];
        if (!CollisionShape::SegmentCrossesPlane(plane_k, q0, p0, 1) &&
            !CollisionShape::SegmentCrossesPlane(plane_k, q1, p1, 1)) {
          continue;
        }
        const float t = CollisionShape::EdgeSweepTime(plane_k, p0, p1, q0, q1);
        if (!Accepted(t)) continue;
        timed = true;
        if (t < best) {
          best = t;
          best_face = set.Face(k);
        }
      }
      if (timed) continue;

      // Edge against edge: A's edges that meet the plane swept by this edge
      // inside the swept quadrilateral.
      ColFace swept = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
      {
        Vec3 moved, w;
        Vec3Sub(moved, p0, q0);
        Vec3Cross(w, along, moved);
        Vec3Normalize(swept.normal, w);
        swept.d = -Vec3Dot(swept.normal, p0);
      }
      const Vec3 e_dir = b.GetEdgeDirection(e);
      for (int k = 0; k < a.edge_count; ++k) {
        const Vec3 r0 = a.GetEdgeVertex(k, 0);
        const Vec3 r1 = a.GetEdgeVertex(k, 1);
        if (!CollisionShape::SegmentCrossesPlane(swept, r0, r1, 1)) continue;
        Vec3 r_along;
        Vec3Sub(r_along, r1, r0);
        const Vec3 y = CollisionShape::LinePlanePoint(swept, r0, r_along);
        if (!CollisionShape::IsInsideQuad(y, p0, q0, q1, p1)) continue;
        Vec3 cross;
        Vec3Cross(cross, e_dir, a.GetEdgeDirection(k));
        // Parallel edges span no plane: a zero normal would be accepted at time 0.
        if (Vec3Length(cross) < kParallelEdges) continue;
        ColFace contact = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
        Vec3Normalize(contact.normal, cross);
        if (Vec3Dot(contact.normal, rel) > 0.0f) Vec3Scale(contact.normal, contact.normal, -1.0f);
        contact.d = -Vec3Dot(contact.normal, r0);
        const float t = CollisionShape::EdgeSweepTime(contact, p0, p1, q0, q1);
        if (!Accepted(t)) continue;
        *out.time = t;
        if (out.normal) *out.normal = contact.normal;
        if (out.plane_d) *out.plane_d = contact.d;
        if (out.face) *out.face = -1;
        return 1;
      }

      // No time at all: the step along the edge that brings its end behind
      // face j back onto the plane.
      stuck = true;
      const bool p0_behind = CollisionShape::PlaneDistance(plane_j, p0) < 0.0f;
      const Vec3& g = p0_behind ? p0 : p1;
      const Vec3& h = p0_behind ? p1 : p0;
      const float s = CollisionShape::SegmentPlaneParam(plane_j, h, g);
      Vec3 step;
      Vec3Sub(step, h, g);
      Vec3Scale(step, step, s);
      if (sum_push) {
        Vec3Add(push, push, step);
      } else {
        push = step;
      }
    }
  }

  if (pierced) {
    if (stuck) {
      *out.time = CollisionShape::kStuckTime;
      if (out.normal) *out.normal = push;
      if (out.face) *out.face = -1;
      return 1;
    }
    const ColFace& plane = a.world_planes[best_face];
    *out.time = best;
    if (out.normal) *out.normal = plane.normal;
    if (out.plane_d) *out.plane_d = plane.d;
    if (out.face) *out.face = best_face;
    return 1;
  }

  // Tunnelling: B's centre moved, relative to A's, farther than its shortest edge.
  if (!motion.may_tunnel) return 0;
  const Vec3 cb = b.world_centre;
  Vec3 path;
  Vec3Sub(path, cb, bp);
  const ColAabb path_box = {{std::min(bp.x, cb.x), std::min(bp.y, cb.y), std::min(bp.z, cb.z)},
                            {std::max(bp.x, cb.x), std::max(bp.y, cb.y), std::max(bp.z, cb.z)}};
  int tunnel = -1;
  for (int i = 0; i < set.count && tunnel < 0; ++i) {
    if (set.marks[i] != kMarkFront) continue;
    const int f = set.Face(i);
    if (!a.FaceBoxMeets(f, path_box)) continue;
    const ColFace& plane = a.world_planes[f];
    if (!CollisionShape::SegmentCrossesPlane(plane, bp, cb, 0)) continue;
    if (a.IsInsideFace(CollisionShape::LinePlanePoint(plane, bp, path), f)) tunnel = f;
  }
  if (tunnel < 0) return 0;
  if (!level || !out.time) return 1;
  const ColFace& plane = a.world_planes[tunnel];
  int deepest = 0;
  float depth = 100000.0f;
  for (int v = 0; v < b.vertex_count; ++v) {
    const float d = CollisionShape::PlaneDistance(plane, b.world_vertices[v]);
    if (d < depth) {
      depth = d;
      deepest = v;
    }
  }
  *out.time = CollisionShape::SegmentPlaneParam(plane, b.world_vertices[deepest], b.GetPrevVertex(deepest));
  if (out.normal) *out.normal = plane.normal;
  if (out.plane_d) *out.plane_d = plane.d;
  if (out.face) *out.face = tunnel;
  return 1;
}

bool Usable(const CollisionShape& s) {
  return s.kind == kShapeMesh && s.geometry && s.world_vertices && s.world_planes && s.world_boxes;
}

void MarkAll(const CollisionShape& a, const FaceSet& set, const Motion& motion, const Vec3* hint) {
  for (int i = 0; i < set.count; ++i) set.marks[i] = MarkFace(a.world_planes[set.Face(i)], motion.bp, motion.rel, hint);
}

}  // namespace

float CollisionShape::EdgeSweepTime(const ColFace& plane, const Vec3& p0, const Vec3& p1, const Vec3& q0,
                                    const Vec3& q1) {
  Vec3 m0, m1;
  Vec3Sub(m0, p0, q0);
  Vec3Sub(m1, p1, q1);
  if (Vec3IsZero(m0) && Vec3IsZero(m1) &&
      (std::fabs(PlaneDistance(plane, p0)) <= kEps || std::fabs(PlaneDistance(plane, p1)) <= kEps)) {
    return 0.0f;
  }
  if (std::fabs(PlaneDistance(plane, q0)) <= kEps || std::fabs(PlaneDistance(plane, q1)) <= kEps) return 0.0f;
  const float t0 = CrossingParam(q0, m0, LinePlanePoint(plane, q0, m0));
  const float t1 = CrossingParam(q1, m1, LinePlanePoint(plane, q1, m1));
  // The smaller finite time; a time that is no number must not hide the other.
  const bool f0 = std::isfinite(t0);
  const bool f1 = std::isfinite(t1);
  if (f0 != f1) return f0 ? t0 : t1;
  return t1 <= t0 ? t1 : t0;
}

int CollisionShape::HitMeshMesh(const CollisionShape& a, const CollisionShape& b, float* time, Vec3* normal,
                                float* plane_d, const Vec3* hint_normal) {
  if (!Usable(a) || !Usable(b)) return 0;
  const Motion motion = Measure(a, b);
  const FaceSet set = {nullptr, a.geometry->face_marks.get(), a.face_count};
  MarkAll(a, set, motion, hint_normal);
  return Sweep(a, set, b, motion, true, {nullptr, time, normal, plane_d});
}

int CollisionShape::HitFaceListMesh(const CollisionShape& a, const int* faces, int count, const CollisionShape& b,
                                    int* face, float* time, Vec3* normal, float* plane_d) {
  if (!Usable(a) || !Usable(b) || !faces) return 0;
  const Motion motion = Measure(a, b);
  if (!motion.may_tunnel) {
    // Without a listed face near B nothing can be pierced, and B did not
    // move far enough to tunnel: no hit, whatever the marks would be.
    bool near = false;
    for (int i = 0; i < count && !near; ++i) {
      near = faces[i] >= 0 && faces[i] < a.face_count && a.FaceBoxMeets(faces[i], motion.b_box);
    }
    if (!near) return 0;
  }
  const SweepOut out = {face, time, normal, plane_d};
  int local[kLocalFaces];
  int n = 0;
  bool fits = true;
  for (int i = 0; i < count; ++i) {
    const int f = faces[i];
    if (f < 0 || f >= a.face_count) continue;
    if (std::find(local, local + n, f) != local + n) continue;
    if (n == kLocalFaces) {
      fits = false;
      break;
    }
    local[n++] = f;
  }
  if (fits) {
    std::sort(local, local + n);
    uint8_t marks[kLocalFaces];
    const FaceSet set = {local, marks, n};
    MarkAll(a, set, motion, nullptr);
    return Sweep(a, set, b, motion, false, out);
  }
  // A longer list: every face of A with the listed ones marked, the rest 0.
  uint8_t* const marks = a.geometry->face_marks.get();
  std::fill(marks, marks + a.face_count, static_cast<uint8_t>(kMarkNone));
  const FaceSet all = {nullptr, marks, a.face_count};
  for (int i = 0; i < count; ++i) {
    const int f = faces[i];
    if (f >= 0 && f < a.face_count) marks[f] = MarkFace(a.world_planes[f], motion.bp, motion.rel, nullptr);
  }
  return Sweep(a, all, b, motion, false, out);
}
