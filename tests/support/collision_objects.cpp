/*
 * Places collision shapes by matrix and builds the task objects that carry them. The constructors
 * make heap copies of the given shapes and hand them to TaskObject, then positions reach those
 * copies through PlaceShape. A new step places with keep_previous 0, while answers to a hit place
 * with 1, so that the sweep keeps its start.
 */
#include "support/collision_objects.h"

#include <cmath>

#include "support/bytes_writer.h"

namespace testsupport {

// A failed write returns 0 before the loader is called.
int LoadColSpec(CollisionShape& shape, const ColSpec& spec, const std::string& path) {
  if (!WriteFixture(path, EncodeCol(spec).str())) return 0;
  return shape.LoadCol(path.c_str());
}

void PlaceShape(CollisionShape& shape, plat::Vec3 at, uint8_t keep_previous, float yaw) {
  plat::Mat4 move;
  plat::MatTranslation(move, at.x, at.y, at.z);
  // Without a turn the matrix stays an exact translation.
  if (yaw == 0.0f) {
    shape.SetMatrix(&move, keep_previous, nullptr);
    return;
  }
  plat::Mat4 turn, m;
  plat::MatRotationY(turn, yaw);
  plat::MatMultiply(m, turn, move);
  shape.SetMatrix(&m, keep_previous, nullptr);
}

// A radius of 2 becomes 2.03, and the added 0.01 keeps even a zero radius positive. The world
// centre is set as if the volume stood at the origin, so the sphere still has to be placed.
void BoundingSphereOf(CollisionShape& sphere, const CollisionShape& volume) {
  sphere.Clear();
  sphere.kind = kShapeSphere;
  sphere.rotates = volume.rotates;
  sphere.local_centre = volume.local_centre;
  sphere.world_centre = volume.local_centre;
  sphere.local_radius = volume.local_radius * 1.01f + 0.01f;
  sphere.world_radius = sphere.local_radius;
  sphere.shortest_edge = sphere.local_radius * 0.5f;
}

SweptBody::SweptBody(uint8_t type, const std::vector<const CollisionShape*>& shapes, const CollisionShape* base) {
  task_type = type;
  collides = 1;
  SetColAutoDelete(1);
  auto* b = new CollisionShape;
  if (base) {
    b->Copy(*base);
  } else {
    // Without a base the list must not be empty: at(0) throws on an empty one.
    BoundingSphereOf(*b, *shapes.at(0));
  }
  DirectSetBaseCollision(b);
  auto* v = new CollisionShape[shapes.size()];
  for (size_t i = 0; i < shapes.size(); ++i) v[i].Copy(*shapes[i]);
  DirectSetCollision(static_cast<int>(shapes.size()), v);
}

void SweptBody::PlaceAll(uint8_t keep_previous) {
  if (base_sphere) PlaceShape(*base_sphere, position, keep_previous, yaw);
  for (int i = 0; i < volume_count; ++i) PlaceShape(volumes[i], position, keep_previous, yaw);
}

void SweptBody::StepTo(plat::Vec3 to) {
  // Must be saved before position changes, as OnHit and UndoMove go back along this step.
  start = position;
  position = to;
  PlaceAll(0);
}

int SweptBody::Move() {
  if (log) log->push_back(name + ".Move");
  StepTo({position.x + velocity.x, position.y + velocity.y, position.z + velocity.z});
  return 1;
}

void SweptBody::OnHit(int hit_index) {
  if (on_hit) on_hit(hit_index);
  // Copied after on_hit has run, so the record includes any change the callback made to it.
  seen.push_back(hits[hit_index]);
  if (log) log->push_back(name + ".OnHit");
  if (policy == HitPolicy::kRespond) {
    const float t = hits[hit_index].time;
    if (std::isfinite(t) && t >= 0.0f && t <= 1.0f) {
      // From y 1 to y 0 with time 0.25 the body ends at 0.75. A time that is not finite or lies
      // outside 0 to 1 leaves the position alone, but the matrix is still applied again.
      position = {start.x + (position.x - start.x) * t, start.y + (position.y - start.y) * t,
                  start.z + (position.z - start.z) * t};
    }
    ReapplyMatrix();
  } else if (policy == HitPolicy::kTouch) {
    ReapplyMatrix();
  }
}

void SweptBody::UndoMove() {
  ++undo_moves;
  if (log) log->push_back(name + ".UndoMove");
  position = start;
  PlaceAll(1);
}

void SweptBody::ReapplyMatrix() {
  PlaceAll(1);
  SetMoved();
}

void SweptBody::ApplyMatrix() {
  PlaceAll(0);
  SetMoved();
}

StagePiece::StagePiece(const CollisionShape& volume, plat::Vec3 at, float yaw, uint8_t type) {
  task_type = type;
  collides = 1;
  position = at;
  SetColAutoDelete(1);
  auto* b = new CollisionShape;
  BoundingSphereOf(*b, volume);
  DirectSetBaseCollision(b);
  auto* v = new CollisionShape[1];
  v[0].Copy(volume);
  DirectSetCollision(1, v);
  PlaceShape(*base_sphere, at, 0, yaw);
  PlaceShape(volumes[0], at, 0, yaw);
}

}  // namespace testsupport
