#pragma once
// One collision volume: a sphere or a convex polygon mesh with an attribute
// code saying what it is, read from a COLF file and placed in the world by a
// current and a previous matrix. The difference of the two placements is the
// sweep of one frame, which the pair tests use for the time of impact.
// Copies share the loaded geometry (one block held by every copy, so a copy
// that outlives its source stays usable) and own only their world data.
#include <cstdint>
#include <memory>

#include "platform/matrix.h"

class ByteCursor;

// Shape kinds.
enum ShapeKind : int { kShapeNone = 0, kShapeSphere = 1, kShapeMesh = 2 };

// A plane record as the file and the tests carry it (20 bytes): the plane
// normal . p + d = 0, the normal pointing out of the volume, and the number of
// edge references of its face (0 where no face stands behind it).
struct ColFace {
  plat::Vec3 normal;
  float d;
  int32_t ref_count;
};
static_assert(sizeof(ColFace) == 20, "the plane record is 20 bytes");

// One corner of a face: the edge it starts on and which end of that edge the
// corner is (0 or 1); the next corner is the edge's other end.
struct ColEdgeRef {
  int32_t edge;
  int8_t end;
};

// An edge between two vertices (the file's two further ints are not used).
struct ColEdge {
  int32_t v0;
  int32_t v1;
};

// An axis-aligned box around a face's world corners, grown by a margin
// larger than the rounding of the tests, so a point the tests find inside
// the face always lies inside it. An inert face (fewer than 3 corners) has an
// empty box. A box with a value that is no number rejects nothing.
struct ColAabb {
  plat::Vec3 lo, hi;
};

// The faces of a large mesh sorted into square cells of the x-z plane by
// their boxes, built when the mesh is placed: a vertical segment can only
// meet the faces whose box holds its x-z point, and a sphere only those whose
// box meets its own, so they test the faces of those cells, in ascending
// order, instead of every face.
struct ColProbeGrid {
  int usable = 0;                                    // 0: the segment tests scan every face
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;  // the bounds of every face's box
  double inv_cell = 0.0;                             // cells per unit
  int nx = 0, nz = 0;
  int cell_capacity = 0, entry_capacity = 0;
  std::unique_ptr<int32_t[]> cell_start;  // cell c's faces: faces[cell_start[c] .. cell_start[c + 1])
  std::unique_ptr<int32_t[]> faces;
};

// A debug line vertex as a vertex buffer would hold it (24 bytes): position,
// colour, one texture coordinate pair. Nothing draws the lines; they stay in
// memory with the shape.
struct ColLineVertex {
  plat::Vec3 position;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(ColLineVertex) == 24, "a line vertex is 24 bytes");

// One debug line strip of a COLF file.
class ColLineGroup {
 public:
  ColLineGroup() { ColLineGroup::Clear(); }
  virtual ~ColLineGroup() = default;
  virtual void Clear();
  // Reads one group (its count n, then n points) and stores the points as
  // line vertices from `running` on in `buffer` of `capacity` vertices;
  // `running` grows by n. 0 when the group is cut short or its points would
  // run past the buffer (nothing stored then).
  int Load(ByteCursor& in, int& running, ColLineVertex* buffer, int capacity);
  void Release() { Clear(); }

  int vertex_count;     // points of the strip
  int first_vertex;     // its first vertex in the line buffer
  uint8_t short_strip;  // set when the strip has 2 points or fewer
};

// The loaded geometry of a shape, shared by the shape and all its copies.
struct ColGeometry {
  int face_count = 0;
  std::unique_ptr<ColFace[]> faces;      // the file's planes (local)
  std::unique_ptr<int32_t[]> first_ref;  // face f's references start at refs[first_ref[f]]
  std::unique_ptr<ColEdgeRef[]> refs;    // every face's edge references, face after face
  int vertex_count = 0;
  std::unique_ptr<plat::Vec3[]> vertices;  // local vertices
  int edge_count = 0;
  std::unique_ptr<ColEdge[]> edges;
  std::unique_ptr<uint8_t[]> face_marks;  // scratch of the full mesh-against-mesh test, one per face
  int line_vertex_count = 0;
  std::unique_ptr<ColLineVertex[]> line_vertices;
  int line_group_count = 0;
  std::unique_ptr<ColLineGroup[]> line_groups;
};

class CollisionShape {
 public:
  static constexpr float kStuckTime = 10000.0f;  // the pair overlapped from the start

  CollisionShape();
  virtual ~CollisionShape() = default;
  CollisionShape(const CollisionShape&) = delete;
  CollisionShape& operator=(const CollisionShape&) = delete;

  // Resets every member to its empty state (identity matrices, kind 0, the
  // first-placement flag set) and lets go of the geometry and world data.
  virtual void Clear();
  // Reads a COLF file into an empty shape. 0 on failure, the shape as after
  // Clear: a missing file (reported by the reader), a wrong magic (silent),
  // a kind other than sphere or mesh ("未定義の形状です。") or a broken file
  // ("<path>が壊れています。").
  int LoadCol(const char* path);
  // Makes this shape a copy of `source`: the same geometry (shared), the
  // same matrices and radii, its own world vertices and planes. The copy's
  // next placement starts a new sweep. Meant for a shape that holds nothing.
  void Copy(const CollisionShape& source);
  // Frees what the shape owns, then Clear.
  void Release();

  // Places the shape with `m` (nothing when null). keep_previous 0 starts a
  // new sweep (the previous matrix becomes the old current one); 1 keeps the
  // previous matrix, so this frame's sweep is extended to the new placement.
  // `scale`, when given, sets the world radius from its largest factor.
  // A mesh gets its world vertices and planes. A shape of undefined kind is
  // reported after its matrices are set.
  void SetMatrix(const plat::Mat4* m, uint8_t keep_previous, const plat::Vec3* scale);

  // Motion of the centre over the current sweep: the world centre minus the
  // local centre under the previous matrix.
  plat::Vec3 GetMoveVect() const;
  plat::Vec3 GetCentreMotion() const { return GetMoveVect(); }

  // Mesh geometry. Corner k of a face is vertex `end` of the edge of its k-th
  // reference; `next` 1 gives the other end of that edge (the next corner).
  plat::Vec3 GetCorner(int face, int k, int next) const;  // world
  plat::Vec3 GetPrevCorner(int face, int k) const;        // local, under the previous matrix
  plat::Vec3 GetEdgeVertex(int edge, int end) const;      // world
  plat::Vec3 GetPrevEdgeVertex(int edge, int end) const;  // local, under the previous matrix
  plat::Vec3 GetEdgeDirection(int edge) const;            // unit, world vertex 0 to 1
  plat::Vec3 GetPrevVertex(int i) const;                  // local, under the previous matrix
  int CornerVertex(int face, int k, int next) const;      // the vertex index of a corner
  int FaceRefCount(int face) const { return geometry->faces[face].ref_count; }
  // 0 when nothing inside `box` can lie inside the face (the face's box and
  // `box` are apart); 1 otherwise.
  int FaceBoxMeets(int face, const ColAabb& box) const;
  // The faces listed in the grid cells an x-z rectangle covers, once each
  // and in ascending order (a scan's order), handed to visit(face) until it
  // returns true. Every face whose box meets the rectangle is among them.
  // 0, nothing visited, when the grid cannot answer: the caller scans.
  template <typename Visit>
  int VisitGridFaces(float x0, float z0, float x1, float z1, Visit visit) const;
  static constexpr int kMaxGridCells = 16;

  // 1 for the level codes 1000, 1001 and 2002, the only volumes against which
  // the tests compute a time of impact and a normal.
  int IsLevelCode() const;
  int IsValid() const { return 1; }

  // ---- tests (this is the first volume X) ----
  // Pair test against `y`; every output may be null. 1 on a hit. Outputs are
  // written only on a hit, and time, normal and plane only when the test
  // computes them (see each test). A first volume of undefined kind is
  // reported and never hits; a second one of undefined kind never hits.
  int CheckHit(const CollisionShape& y, float* time, plat::Vec3* normal, float* plane_d,
               const plat::Vec3* hint_normal) const;
  // The listed faces of this mesh against `y` (entries outside the faces
  // skipped). Not a mesh: "平面以外はできません。", 0.
  int CheckFaceListHit(const int* faces, int count, const CollisionShape& y, int* face, float* time, plat::Vec3* normal,
                       float* plane_d) const;
  // Segment from `s` to `e` against this volume. On a hit with both outputs
  // given: the contact plane in `plane` (a sphere writes only its normal) and
  // the height of the hit point above `s` in `height`.
  int CheckLineHit(const plat::Vec3& s, const plat::Vec3& e, ColFace* plane, float* height) const;
  // Quick test of the unbounded line through `s` and `e` against the world
  // centre and radius, run before the exact segment tests.
  int CheckLineSphere(const plat::Vec3& s, const plat::Vec3& e) const;

  static int HitSphereSphere(const CollisionShape& x, const CollisionShape& y, float* time);
  // Sphere against mesh: every face in order, or the listed faces in list
  // order; the first face touched ends the test. Time, normal and plane (and
  // the face) only when the mesh has a level code.
  static int HitMeshSphere(const CollisionShape& mesh, const CollisionShape& sphere, float* time, plat::Vec3* normal,
                           float* plane_d);
  static int HitFaceListSphere(const CollisionShape& mesh, const int* faces, int count, const CollisionShape& sphere,
                               int* face, float* time, plat::Vec3* normal, float* plane_d);
  // Swept test of mesh B against mesh A (mesh_sweep.cpp).
  static int HitMeshMesh(const CollisionShape& a, const CollisionShape& b, float* time, plat::Vec3* normal,
                         float* plane_d, const plat::Vec3* hint_normal);
  static int HitFaceListMesh(const CollisionShape& a, const int* faces, int count, const CollisionShape& b, int* face,
                             float* time, plat::Vec3* normal, float* plane_d);
  int LineHitSphere(const plat::Vec3& s, const plat::Vec3& e, ColFace* plane, float* height) const;
  int LineHitMesh(const plat::Vec3& s, const plat::Vec3& e, ColFace* plane, float* height) const;

  // ---- shared predicates (tolerance 0.0005) ----
  // Distance of p from the plane, normal . p + d.
  static float PlaneDistance(const ColFace& plane, const plat::Vec3& p);
  // Distances within the tolerance count as 0. Without touching: a and b
  // strictly on opposite sides; with touching: one end on the plane counts,
  // both on it do not.
  static int SegmentCrossesPlane(const ColFace& plane, const plat::Vec3& a, const plat::Vec3& b, int touching);
  // a + u dir where the line meets the plane (not finite when parallel).
  static plat::Vec3 LinePlanePoint(const ColFace& plane, const plat::Vec3& a, const plat::Vec3& dir);
  // The parameter of x along dir from a: by x, else y, else z (the first
  // component of dir above the tolerance; z whatever its size).
  static float CrossingParam(const plat::Vec3& a, const plat::Vec3& dir, const plat::Vec3& x);
  // Where the plane cuts the line from g (0) to h (1); 0 when g lies on the
  // plane, or h equals g and lies on it.
  static float SegmentPlaneParam(const ColFace& plane, const plat::Vec3& h, const plat::Vec3& g);
  // p strictly inside the face (either winding); on an edge line, or a face
  // of fewer than 3 references: outside.
  int IsInsideFace(const plat::Vec3& p, int face) const;
  // p inside the quadrilateral q0..q3; a zero cross product counts as inside.
  static int IsInsideQuad(const plat::Vec3& p, const plat::Vec3& q0, const plat::Vec3& q1, const plat::Vec3& q2,
                          const plat::Vec3& q3);
  // The face's plane under the previous matrix, built as the world plane is
  // built under the current one.
  ColFace GetPrevPlane(int face) const;
  // Time of the sphere's contact with a face within the sweep, as a fraction
  // of the move from the previous placement: (s' - r) / (s' - s), s and s'
  // the centre's distances from the face now and at the start (+inf when
  // they are equal).
  static float SphereFaceTime(const CollisionShape& mesh, int face, const CollisionShape& sphere, float s);
  // The time an edge moving from q0-q1 (previous) to p0-p1 (current) meets
  // the plane; the smaller finite one of its two ends' times.
  static float EdgeSweepTime(const ColFace& plane, const plat::Vec3& p0, const plat::Vec3& p1, const plat::Vec3& q0,
                             const plat::Vec3& q1);

  uint8_t owns;                                  // the shape loaded its geometry (0 for a copy)
  plat::Mat4 current_matrix;                     // placement of this frame
  plat::Mat4 previous_matrix;                    // placement of the previous frame: the start of the sweep
  int attribute_code;                            // what the volume is (level, wall, enemy, item, ...)
  int kind;                                      // ShapeKind
  uint8_t rotates;                               // 1: follows the rotation of its matrix; 0: only its translation
  uint8_t no_debug_lines;                        // the file had no line section
  uint8_t first_placement;                       // the next placement also sets the previous matrix (no sweep)
  plat::Vec3 local_centre;                       // sphere centre (mesh: mean of its vertices)
  plat::Vec3 world_centre;                       // local centre under the current matrix
  float shortest_edge;                           // mesh: shortest edge; sphere: half the radius
  float world_radius;                            // bounding radius in world units
  float local_radius;                            // sphere radius (mesh: farthest vertex from the centre)
  int vertex_count;                              // mesh vertices
  int face_count;                                // mesh faces
  int edge_count;                                // mesh edges
  std::shared_ptr<ColGeometry> geometry;         // loaded geometry, shared with copies; none for a bare sphere
  std::unique_ptr<plat::Vec3[]> world_vertices;  // vertices under the current matrix (every shape its own)
  std::unique_ptr<ColFace[]> world_planes;       // face planes under the current matrix (every shape its own)
  std::unique_ptr<ColAabb[]> world_boxes;        // face boxes under the current matrix (the tests' broad phase)
  std::unique_ptr<ColProbeGrid> probe_grid;      // large meshes: their faces by x-z cell

 private:
  int ReadSphere(ByteCursor& in);
  int ReadMesh(ByteCursor& in, const char* path);
  int AllocateWorldData();
  void ComputeFaceBoxes();
  void BuildProbeGrid();  // collision_shape_grid.cpp
  // The cells an x-z rectangle covers: their number (0 when it lies outside
  // every face's box), or -1 when the grid cannot answer (no usable grid, a
  // rectangle that is not finite or covers more than kMaxGridCells cells).
  int GridCells(float x0, float z0, float x1, float z1, int* cx0, int* cz0, int* cx1, int* cz1) const;
  void PlaceMesh(const plat::Vec3* scale);
  float ScaledRadius(const plat::Vec3* scale) const;
};

template <typename Visit>
int CollisionShape::VisitGridFaces(float x0, float z0, float x1, float z1, Visit visit) const {
  int cx0, cz0, cx1, cz1;
  const int cells = GridCells(x0, z0, x1, z1, &cx0, &cz0, &cx1, &cz1);
  if (cells < 0) return 0;
  if (cells == 0) return 1;
  const ColProbeGrid& g = *probe_grid;
  const int32_t* at[kMaxGridCells];
  const int32_t* end[kMaxGridCells];
  int n = 0;
  for (int z = cz0; z <= cz1; ++z) {
    for (int x = cx0; x <= cx1; ++x) {
      const int c = z * g.nx + x;
      at[n] = g.faces.get() + g.cell_start[c];
      end[n] = g.faces.get() + g.cell_start[c + 1];
      ++n;
    }
  }
  // Merge the ascending cell lists, dropping the repeats of faces in several cells.
  int last = -1;
  for (;;) {
    int pick = -1;
    for (int k = 0; k < n; ++k) {
      if (at[k] != end[k] && (pick < 0 || *at[k] < *at[pick])) pick = k;
    }
    if (pick < 0) break;
    const int f = *at[pick]++;
    if (f == last) continue;
    last = f;
    if (visit(f)) break;
  }
  return 1;
}

// Attribute codes the engine itself tells apart.
constexpr int kAttrLevel = 1000;         // level geometry: ground and walls
constexpr int kAttrLevelNoWalls = 1001;  // level geometry without wall hits
constexpr int kAttrWall = 2002;          // wall

// Reported when a loader cannot have the memory a valid file needs.
constexpr const char* kNoMemoryText = "メモリが足りません。";
