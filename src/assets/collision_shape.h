#pragma once
// One collision volume: a sphere (or, with the mesh loader, a convex polygon
// mesh) with an attribute code saying what it is, placed in the world by a
// current and a previous matrix. The difference of the two placements is the
// sweep of one frame, which the pair tests use for the time of impact.
// Copies share the loaded geometry and own only their world data.
#include <cstdint>

#include "platform/matrix.h"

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

class CollisionShape {
 public:
  CollisionShape();
  virtual ~CollisionShape() = default;
  CollisionShape(const CollisionShape&) = delete;
  CollisionShape& operator=(const CollisionShape&) = delete;

  // Resets every member to its empty state (identity matrices, kind 0, the
  // first-placement flag set).
  virtual void Clear();
  // Makes this shape a copy of `source`: the same geometry (shared, not
  // owned), the same matrices and radii, its own world data. The copy's next
  // placement starts a new sweep. Meant for a shape that holds nothing.
  void Copy(const CollisionShape& source);
  // Frees what the shape owns, then Clear.
  void Release();

  // Places the shape with `m` (nothing when null). keep_previous 0 starts a
  // new sweep (the previous matrix becomes the old current one); 1 keeps the
  // previous matrix, so this frame's sweep is extended to the new placement.
  // `scale`, when given, sets the world radius from its largest factor.
  // A shape of undefined kind is reported after its matrices are set.
  void SetMatrix(const plat::Mat4* m, uint8_t keep_previous, const plat::Vec3* scale);

  // Motion of the centre over the current sweep: the world centre minus the
  // local centre under the previous matrix.
  plat::Vec3 GetMoveVect() const;
  plat::Vec3 GetCentreMotion() const { return GetMoveVect(); }

  // 1 for the level codes 1000, 1001 and 2002, the only volumes against which
  // the tests compute a time of impact and a normal.
  int IsLevelCode() const;
  int IsValid() const { return 1; }

  // Pair test of this volume (X) against `y`; every output may be null.
  // 1 on a hit. Two spheres give a time but never a normal or plane. A first
  // volume of undefined kind is reported and never hits; a second one of
  // undefined kind never hits.
  int CheckHit(const CollisionShape& y, float* time, plat::Vec3* normal, float* plane_d,
               const plat::Vec3* hint_normal) const;
  // Segment from `s` to `e` against this volume. On a hit with both outputs
  // given: the contact plane's normal in `plane` (d and the count are left as
  // they were) and the height of the hit point above `s` in `height`.
  int CheckLineHit(const plat::Vec3& s, const plat::Vec3& e, ColFace* plane, float* height) const;
  // Quick test of the unbounded line through `s` and `e` against the world
  // centre and radius, run before the exact segment tests.
  int CheckLineSphere(const plat::Vec3& s, const plat::Vec3& e) const;

  // The sphere rows of the tests.
  static int HitSphereSphere(const CollisionShape& x, const CollisionShape& y, float* time);
  int LineHitSphere(const plat::Vec3& s, const plat::Vec3& e, ColFace* plane, float* height) const;

  uint8_t owns;              // the shape owns its loaded geometry (0 for a copy)
  plat::Mat4 current_matrix;   // placement of this frame
  plat::Mat4 previous_matrix;  // placement of the previous frame: the start of the sweep
  int attribute_code;        // what the volume is (level, wall, enemy, item, ...)
  int kind;                  // ShapeKind
  uint8_t rotates;           // 1: follows the rotation of its matrix; 0: only its translation
  uint8_t no_debug_lines;    // the file had no line section
  uint8_t first_placement;   // the next placement also sets the previous matrix (no sweep)
  plat::Vec3 local_centre;   // sphere centre (mesh: mean of its vertices)
  plat::Vec3 world_centre;   // local centre under the current matrix
  float shortest_edge;       // mesh: shortest edge; sphere: half the radius
  float world_radius;        // bounding radius in world units
  float local_radius;        // sphere radius (mesh: farthest vertex from the centre)
};

// Attribute codes the engine itself tells apart.
constexpr int kAttrLevel = 1000;          // level geometry: ground and walls
constexpr int kAttrLevelNoWalls = 1001;   // level geometry without wall hits
constexpr int kAttrWall = 2002;           // wall
