// CollisionShape: clearing, copies, placement and the geometry accessors.
// The COLF reader is colf_reader.cpp; the tests are in src/engine.
#include "assets/collision_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "engine/error_report.h"
#include "engine/vector3.h"

namespace {
// 1 / sqrt(3): the transformed unit diagonal, divided by its own length.
constexpr float kInvSqrt3 = 0.57735026f;

// The plane through three corners in order: normalize((c1 - c0) x (c2 - c1)),
// d = -(n . c0).
void PlaneFromCorners(ColFace& plane, const Vec3& c0, const Vec3& c1, const Vec3& c2) {
  // The order of the corners decides which way the normal points. Corners (0,0,5), (1,0,5),
  // (1,1,5) give the edges (1,0,0) and (0,1,0), the normal (0,0,1) and d = -5.
  Vec3 a, b, n;
  Vec3Sub(a, c1, c0);
  Vec3Sub(b, c2, c1);
  Vec3Cross(n, a, b);
  Vec3Normalize(plane.normal, n);
  plane.d = -Vec3Dot(plane.normal, c0);
}
}  // namespace

void ColLineGroup::Clear() {
  vertex_count = 0;
  first_vertex = 0;
  short_strip = 0;
}

CollisionShape::CollisionShape() { CollisionShape::Clear(); }

void CollisionShape::Clear() {
  owns = 1;
  plat::MatIdentity(current_matrix);
  plat::MatIdentity(previous_matrix);
  attribute_code = 0;
  kind = kShapeNone;
  rotates = 0;
  no_debug_lines = 0;
  first_placement = 1;
  local_centre = {0.0f, 0.0f, 0.0f};
  world_centre = {0.0f, 0.0f, 0.0f};
  shortest_edge = 100000000.0f;
  world_radius = 0.0f;
  local_radius = 0.0f;
  vertex_count = 0;
  face_count = 0;
  edge_count = 0;
  geometry.reset();
  world_vertices.reset();
  world_planes.reset();
  world_boxes.reset();
  probe_grid.reset();
}

// The counts must be set before this call, since they size the arrays. At least one element is
// allocated even for a count of 0, so a null pointer means only that there is no world data. The
// caller fills the arrays.
int CollisionShape::AllocateWorldData() {
  world_vertices.reset(new (std::nothrow) Vec3[vertex_count > 0 ? vertex_count : 1]);
  world_planes.reset(new (std::nothrow) ColFace[face_count > 0 ? face_count : 1]);
  world_boxes.reset(new (std::nothrow) ColAabb[face_count > 0 ? face_count : 1]);
  return world_vertices && world_planes && world_boxes;
}

// Reads the world vertices and the world plane normals, so both must be up to date before the
// call.
void CollisionShape::ComputeFaceBoxes() {
  const float inf = std::numeric_limits<float>::infinity();
  for (int f = 0; f < face_count; ++f) {
    ColAabb& box = world_boxes[f];
    const int corners = geometry->faces[f].ref_count;
    if (corners < 3) {
      box = {{inf, inf, inf}, {-inf, -inf, -inf}};  // never met: the face is never touched
      continue;
    }
    box = {GetCorner(f, 0, 0), GetCorner(f, 0, 0)};
    // The largest coordinate magnitude of the face; rounding errors grow with it, and so does the
    // margin below.
    float far = 0.0f;
    for (int k = 0; k < corners; ++k) {
      const Vec3 c = GetCorner(f, k, 0);
      box.lo = {std::min(box.lo.x, c.x), std::min(box.lo.y, c.y), std::min(box.lo.z, c.z)};
      box.hi = {std::max(box.hi.x, c.x), std::max(box.hi.y, c.y), std::max(box.hi.z, c.z)};
      far = std::max({far, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
      // Min and max can drop a value that is no number, so it is recorded here. It then sticks,
      // because far is the first argument of the max above and no comparison with it succeeds.
      if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) far = std::numeric_limits<float>::quiet_NaN();
    }
    // Far beyond the rounding of the inside tests, even for large coordinates.
    // A plane whose normal is not of unit length (a file's, kept by a mesh
    // that does not rotate) measures distances in other units: its face
    // gets a box that meets everything.
    const float len = Vec3Length(world_planes[f].normal);
    // The negated test also catches a length that is no number, which a plain "greater than" would
    // let through.
    if (!(std::fabs(len - 1.0f) <= 1e-3f)) far = std::numeric_limits<float>::quiet_NaN();
    // A far of 1000 gives 0.001 + 0.01 = 0.011. A far that is no number spreads through the margin
    // into all six bounds, which FaceBoxMeets then accepts.
    const float margin = 1e-3f + far * 1e-5f;
    box.lo = {box.lo.x - margin, box.lo.y - margin, box.lo.z - margin};
    box.hi = {box.hi.x + margin, box.hi.y + margin, box.hi.z + margin};
  }
}

// Boxes that only touch do meet: with f.hi.x = 2 and box.lo.x = 2 the test 2 < 2 fails, so nothing
// is rejected.
int CollisionShape::FaceBoxMeets(int face, const ColAabb& box) const {
  const ColAabb& f = world_boxes[face];
  // Written as rejections: a comparison with a value that is no number fails,
  // so such a box meets everything.
  return !(f.hi.x < box.lo.x || f.lo.x > box.hi.x || f.hi.y < box.lo.y || f.lo.y > box.hi.y || f.hi.z < box.lo.z ||
           f.lo.z > box.hi.z);
}

void CollisionShape::Copy(const CollisionShape& source) {
  // Copying onto itself would reset the world arrays below before they could be read.
  if (&source == this) return;
  owns = 0;
  // The copy's first SetMatrix then makes both matrices equal, so it does not appear to have moved
  // there from the source's place.
  first_placement = 1;
  current_matrix = source.current_matrix;
  previous_matrix = source.previous_matrix;
  attribute_code = source.attribute_code;
  kind = source.kind;
  rotates = source.rotates;
  no_debug_lines = source.no_debug_lines;
  local_centre = source.local_centre;
  world_centre = source.world_centre;
  shortest_edge = source.shortest_edge;
  world_radius = source.world_radius;
  local_radius = source.local_radius;
  vertex_count = source.vertex_count;
  face_count = source.face_count;
  edge_count = source.edge_count;
  // The geometry block is shared with the source, while the world arrays are duplicated below, so
  // each shape can be placed on its own.
  geometry = source.geometry;
  world_vertices.reset();
  world_planes.reset();
  world_boxes.reset();
  probe_grid.reset();  // built again at the copy's first placement
  // A sphere has no world arrays, so its copy is complete here.
  if (!source.world_vertices || !source.world_planes || !source.world_boxes) return;
  // Works from the counts copied above. On failure Clear also drops the shared geometry, so no
  // half-made mesh remains.
  if (!AllocateWorldData()) {
    ShowError(kNoMemoryText);
    Clear();
    return;
  }
  std::copy(source.world_vertices.get(), source.world_vertices.get() + vertex_count, world_vertices.get());
  std::copy(source.world_planes.get(), source.world_planes.get() + face_count, world_planes.get());
  std::copy(source.world_boxes.get(), source.world_boxes.get() + face_count, world_boxes.get());
}

void CollisionShape::Release() {
  // The geometry block goes with its last holder; the world data is ours.
  Clear();
}

// Given a scale, its largest component counts. Otherwise the factor is taken from current_matrix:
// the unit diagonal is transformed and the transformed origin subtracted, which removes the
// translation. A uniform scale of 2 gives (2,2,2), length 3.464, times 0.577 = 2, so a radius of 3
// becomes 6.
float CollisionShape::ScaledRadius(const Vec3* scale) const {
  if (scale) return local_radius * std::max({scale->x, scale->y, scale->z});
  const Vec3 one = {1.0f, 1.0f, 1.0f};
  const Vec3 zero = {0.0f, 0.0f, 0.0f};
  Vec3 a;
  Vec3 b;
  Vec3TransformCoord(a, one, current_matrix);
  Vec3TransformCoord(b, zero, current_matrix);
  Vec3Sub(a, a, b);
  return local_radius * Vec3Length(a) * kInvSqrt3;
}

// A null matrix changes nothing, and the next real one still counts as the first placement.
// current_matrix must be set before the shape is placed, because ScaledRadius and PlaceMesh read
// it.
void CollisionShape::SetMatrix(const Mat4* m, uint8_t keep_previous, const Vec3* scale) {
  if (!m) return;
  // Must run before current_matrix is overwritten. With keep_previous set, GetMoveVect goes on
  // measuring from the older placement.
  if (!keep_previous) previous_matrix = current_matrix;
  Mat4 placed = *m;
  if (!rotates) MatrixTranslationOnly(placed, *m);
  current_matrix = placed;
  // Without this the first placement would look like a sweep from the matrix held before it. It
  // applies whatever keep_previous says.
  if (first_placement) {
    first_placement = 0;
    previous_matrix = current_matrix;
  }
  if (kind == kShapeSphere) {
    Vec3TransformCoord(world_centre, local_centre, current_matrix);
    world_radius = ScaledRadius(scale);
  } else if (kind == kShapeMesh) {
    PlaceMesh(scale);
  } else {
    ShowError("未定義の形状です。");
  }
}

void CollisionShape::PlaceMesh(const Vec3* scale) {
  if (geometry && world_vertices && world_planes && world_boxes) {
    const ColGeometry& g = *geometry;
    // The vertices move first, because the planes and boxes below are computed from them through
    // GetCorner. Starting from the local vertices each time keeps rounding errors from adding up
    // over many placements.
    for (int i = 0; i < vertex_count; ++i) Vec3TransformCoord(world_vertices[i], g.vertices[i], current_matrix);
    if (rotates) {
      // Planes from the first three corners; faces of fewer corners keep
      // their plane.
      for (int f = 0; f < face_count; ++f) {
        if (g.faces[f].ref_count < 3) continue;
        PlaneFromCorners(world_planes[f], GetCorner(f, 0, 0), GetCorner(f, 1, 0), GetCorner(f, 2, 0));
      }
      // A mesh that does not rotate never gets here and keeps the world radius it already had.
      if (face_count >= 1) world_radius = ScaledRadius(scale);
    } else {
      // Only moved: the normals stay, each plane passes through its corner 0.
      for (int f = 0; f < face_count; ++f) {
        if (g.faces[f].ref_count < 1) continue;
        // With the normal (0,1,0) and corner 0 at height 3, d becomes -3.
        world_planes[f].d = -Vec3Dot(world_planes[f].normal, GetCorner(f, 0, 0));
      }
    }
    // Has to follow the plane update, since the margin of a box depends on the length of its
    // plane's normal.
    ComputeFaceBoxes();
    BuildProbeGrid();
  }
  Vec3TransformCoord(world_centre, local_centre, current_matrix);
}

// The motion of the centre between the two matrices: from x = 2 to x = 5 it is (3,0,0), and after
// a first placement it is zero.
Vec3 CollisionShape::GetMoveVect() const {
  Vec3 start;
  Vec3TransformCoord(start, local_centre, previous_matrix);
  Vec3 motion;
  Vec3Sub(motion, world_centre, start);
  return motion;
}

// A face lists edges, each with the end at which the face enters it. With ref.end = 1, next = 0
// gives v1 and next = 1 gives v0. Nothing is checked here: the mesh must be loaded and k must be
// below the face's ref_count.
int CollisionShape::CornerVertex(int face, int k, int next) const {
  const ColGeometry& g = *geometry;
  const ColEdgeRef& ref = g.refs[g.first_ref[face] + k];
  const ColEdge& e = g.edges[ref.edge];
  const int end = next ? 1 - ref.end : ref.end;
  return end ? e.v1 : e.v0;
}

Vec3 CollisionShape::GetCorner(int face, int k, int next) const { return world_vertices[CornerVertex(face, k, next)]; }

// Previous positions are not stored; each call transforms the local vertex again, so a caller that
// needs one repeatedly should keep it.
Vec3 CollisionShape::GetPrevVertex(int i) const {
  Vec3 out;
  return Vec3TransformCoord(out, geometry->vertices[i], previous_matrix);
}

Vec3 CollisionShape::GetPrevCorner(int face, int k) const { return GetPrevVertex(CornerVertex(face, k, 0)); }

Vec3 CollisionShape::GetEdgeVertex(int edge, int end) const {
  const ColEdge& e = geometry->edges[edge];
  return world_vertices[end ? e.v1 : e.v0];
}

Vec3 CollisionShape::GetPrevEdgeVertex(int edge, int end) const {
  const ColEdge& e = geometry->edges[edge];
  return GetPrevVertex(end ? e.v1 : e.v0);
}

// Points from v0 to v1 as the edge is stored, which may run against the direction in which a face
// uses it.
Vec3 CollisionShape::GetEdgeDirection(int edge) const {
  Vec3 d;
  Vec3Sub(d, GetEdgeVertex(edge, 1), GetEdgeVertex(edge, 0));
  return Vec3Normalize(d, d);
}

// Repeats the plane rules of PlaceMesh with the previous matrix, starting from the file's plane.
// Faces with too few corners keep that plane, so current and previous planes stay comparable.
ColFace CollisionShape::GetPrevPlane(int face) const {
  const ColFace& file = geometry->faces[face];
  ColFace plane = file;
  if (rotates) {
    if (file.ref_count >= 3)
      PlaneFromCorners(plane, GetPrevCorner(face, 0), GetPrevCorner(face, 1), GetPrevCorner(face, 2));
  } else if (file.ref_count >= 1) {
    plane.d = -Vec3Dot(plane.normal, GetPrevCorner(face, 0));
  }
  return plane;
}

int CollisionShape::IsLevelCode() const {
  return attribute_code == kAttrLevel || attribute_code == kAttrLevelNoWalls || attribute_code == kAttrWall;
}
