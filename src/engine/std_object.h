#pragma once
// An object with one model part: one MOD2 layer in an embedded CModelPart.
// It is the stage scenery (task type 1), every shadow model, the player's
// arrow and the base of the items. Besides position and rotation it has a
// scale and a base placement (a pivot point and a base rotation applied
// before everything else), an optional billboard behaviour, a moving flag
// that decides whether model and volumes are placed again every frame, and
// an optional shadow of its own.
//
// World matrix (row vectors, the leftmost factor applied first):
//   normal       base x Scaling x RotationZ x RotationX x RotationY x Translation
//   shadow mode  base x Scaling x RotationY x RotationZ x RotationX x Translation
// with base = Translation(-base point) x RotationZ x RotationX x RotationY of
// the base rotation.
#include <cstdint>
#include <memory>

#include "assets/model_part.h"
#include "engine/task_object.h"
#include "engine/vector3.h"

class StdObject : public TaskObject {
 public:
  StdObject();  // the part empty, then Clear
  ~StdObject() override;

  // Task type 1, position 0, rotation 0, moving 1, billboard and shadow mode
  // 0, scale (1, 1, 1), base point and rotation 0, base matrix identity, the
  // world matrix from those values, no shadow (one held is freed). The part
  // is left as it is (Release empties it).
  void Clear() override;
  // Frees the part and the shadow, then the base's Release (volumes), Clear.
  void Release() override;
  // The base's Copy, then the part as a copy of the source's (shared
  // geometry), its world matrix, billboard, shadow mode, base matrix, scale,
  // base point and rotation and moving flag. A source shadow replaces this
  // object's shadow with a copy of its own.
  void Copy(const TaskObject& source) override;
  void Relight() override;
  // Only while moving: placed again keeping the volumes' previous matrices
  // (the sweep of this frame reaches the new placement).
  void ReapplyMatrix() override;
  void SetPoint(float x, float y, float z) override;
  void SetPoint(const plat::Vec3& p) override;
  void SetRotation(float x, float y, float z) override;
  void SetRotation(const plat::Vec3& r) override;
  // Moving: animate, place the base sphere and every volume (a new sweep,
  // radii scaled), then billboard. Not moving: animate and billboard while
  // the part plays an animation, else only billboard with the world matrix.
  // Always 1.
  int Move() override;
  int Draw() override;  // 0 when the part fails to draw
  // The part's matrices without advancing time; only the base sphere placed.
  void UpdatePose() override;
  void RefreshBillboard() override;
  // Nothing without ground under it (ground_offset > 0). The shadow is
  // placed 0.2 above the ground, tilted onto it, when moving or at pass 1,
  // and queued with the task manager every frame. Always 1.
  int DrawShadow(int pass) override;

  // One MOD2 layer into the part; the loader's result.
  int Load(const char* path, int layer);
  void UpdateMatrix();
  void SetPointRotation(const plat::Vec3& p, const plat::Vec3& r);
  // Also scales the part's culling radius by the largest factor.
  void SetScale(float sx, float sy, float sz);
  void SetBase(const plat::Vec3& point, const plat::Vec3& rotation);
  void SetBaseRotation(const plat::Vec3& rotation);
  void SetBasePoint(const plat::Vec3& point);
  void SetBillboard(uint8_t on);  // also the part's own flag
  void SetColor(uint32_t argb);   // every vertex of the part
  // The matrix straight into the part's world matrix (how a model object
  // places its shadow).
  void SetPartMatrix(const Mat4& m);
  // Takes the shadow over (owned); casts_shadow = 1; its shadow mode = 1.
  void SetShadow(StdObject* s);

  // A shadow model sits this far above the ground point the probe found.
  static constexpr float kShadowLift = 0.2f;
  // The shadow slot of an object (a static or a model object): `s` takes the
  // slot over, the shadow held before released and deleted (none: the slot
  // empties; the one already held: nothing changes).
  static void ReplaceShadow(std::unique_ptr<StdObject>& slot, StdObject* s);
  // A new copy of `source` of its own into the slot, made before the shadow
  // held there goes.
  static void CopyShadowInto(std::unique_ptr<StdObject>& slot, const StdObject& source);

  CModelPart part;
  Mat4 world;
  uint8_t billboard;
  uint8_t shadow_mode;
  uint8_t moving;
  plat::Vec3 scale;
  plat::Vec3 base_rotation;
  plat::Vec3 base_point;
  Mat4 base_matrix;
  std::unique_ptr<StdObject> shadow;

 private:
  void RebuildBaseMatrix();
  // The base sphere and (with `all`) every volume placed with the world
  // matrix and the scale.
  void PlaceVolumes(uint8_t keep_previous, bool all);
};
