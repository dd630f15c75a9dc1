#include "assets/collision_shape.h"

#include <algorithm>

#include "engine/error_report.h"
#include "engine/vector3.h"

namespace {
// 1 / sqrt(3): the transformed unit diagonal, divided by its own length.
constexpr float kInvSqrt3 = 0.57735026f;
}  // namespace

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
}

void CollisionShape::Copy(const CollisionShape& source) {
  owns = 0;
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
}

void CollisionShape::Release() {
  // A sphere holds no geometry of its own beyond its members.
  Clear();
}

void CollisionShape::SetMatrix(const Mat4* m, uint8_t keep_previous, const Vec3* scale) {
  if (!m) return;
  if (!keep_previous) previous_matrix = current_matrix;
  Mat4 placed = *m;
  if (!rotates) MatrixTranslationOnly(placed, *m);
  current_matrix = placed;
  if (first_placement) {
    first_placement = 0;
    previous_matrix = current_matrix;
  }
  if (kind == kShapeSphere) {
    Vec3TransformCoord(world_centre, local_centre, current_matrix);
    if (scale) {
      world_radius = local_radius * std::max({scale->x, scale->y, scale->z});
    } else {
      const Vec3 one = {1.0f, 1.0f, 1.0f};
      const Vec3 zero = {0.0f, 0.0f, 0.0f};
      Vec3 a;
      Vec3 b;
      Vec3TransformCoord(a, one, current_matrix);
      Vec3TransformCoord(b, zero, current_matrix);
      Vec3Sub(a, a, b);
      world_radius = local_radius * Vec3Length(a) * kInvSqrt3;
    }
  } else if (kind == kShapeMesh) {
    // A mesh's world vertices and planes follow with the mesh geometry.
  } else {
    ShowError("未定義の形状です。");
  }
}

Vec3 CollisionShape::GetMoveVect() const {
  Vec3 start;
  Vec3TransformCoord(start, local_centre, previous_matrix);
  Vec3 motion;
  Vec3Sub(motion, world_centre, start);
  return motion;
}

int CollisionShape::IsLevelCode() const {
  return attribute_code == kAttrLevel || attribute_code == kAttrLevelNoWalls || attribute_code == kAttrWall;
}
