#pragma once
// Game objects for the collision tests and benchmarks: a body that moves
// between frames and answers its hits the way the game's handlers do, and a
// stage piece placed once. Both own copies of their volumes.
#include <functional>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/task_object.h"
#include "platform/matrix.h"
#include "support/colf_writer.h"

namespace testsupport {

// Writes the spec to `path` and loads it into the shape; the loader's result.
int LoadColSpec(CollisionShape& shape, const ColSpec& spec, const std::string& path);
// Places a shape at a translation, optionally turned about y first.
void PlaceShape(CollisionShape& shape, plat::Vec3 at, uint8_t keep_previous, float yaw = 0.0f);
// A bounding sphere for a volume: its local centre and radius (grown a little).
void BoundingSphereOf(CollisionShape& sphere, const CollisionShape& volume);

// What a body does with a hit.
enum class HitPolicy {
  kRecord,   // nothing: the record stays as it is
  kRespond,  // back to previous + move * time (for finite times in [0, 1]), ReapplyMatrix
  kTouch,    // ReapplyMatrix without moving: "moved" on every hit
};

class SweptBody : public TaskObject {
 public:
  // Volumes are copies of `shapes`; the base sphere is a copy of `base`, or
  // bounds volume 0 when null.
  SweptBody(uint8_t type, const std::vector<const CollisionShape*>& shapes, const CollisionShape* base = nullptr);

  // Starts a new sweep from where the body is to `to` (as a Move does).
  void StepTo(plat::Vec3 to);
  void PlaceAll(uint8_t keep_previous);

  int Move() override;
  int Draw() override { return 1; }
  void OnHit(int hit_index) override;
  void UndoMove() override;
  void ReapplyMatrix() override;
  void ApplyMatrix() override;

  HitPolicy policy = HitPolicy::kRecord;
  plat::Vec3 start = {0, 0, 0};     // where the sweep started
  plat::Vec3 velocity = {0, 0, 0};  // Move steps by it
  float yaw = 0.0f;
  std::vector<HitRecord> seen;              // every record handed to OnHit, in order
  std::vector<std::string>* log = nullptr;  // "<name>.OnHit" and "<name>.UndoMove" when set
  std::string name;
  int undo_moves = 0;
  std::function<void(int)> on_hit;  // runs first in OnHit
};

// A piece of stage geometry: one volume placed once at `at` (turned by
// `yaw` about y), with a bounding base sphere.
class StagePiece : public TaskObject {
 public:
  StagePiece(const CollisionShape& volume, plat::Vec3 at, float yaw = 0.0f, uint8_t type = 1);
  int Move() override { return 1; }
  int Draw() override { return 1; }
};

}  // namespace testsupport
