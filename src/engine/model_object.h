#pragma once
// An object carrying an animated parts model: a CPartsModel built from a PRT
// file or one MOD2 layer, a world matrix made from position and rotation,
// the pose saved at the last draw (so a frame's move can be undone), an
// optional collision set whose volumes are bound to the model's parts, and
// an optional shadow placed on the ground the probe found. The base of the
// player and its ghost, the broom, the enemies, jump pads, retry points and
// effects.
//
// Every operation that reaches the parts model does nothing while there is
// none (a fresh effect before its Init, any object after Release).
#include <cstdint>
#include <memory>

#include "assets/parts_model.h"
#include "engine/std_object.h"
#include "engine/task_object.h"
#include "engine/vector3.h"

class CAniData;
class CollisionSet;

class ModelObject : public TaskObject {
 public:
  ModelObject();  // Clear, an empty parts model, state 0
  ~ModelObject() override;

  // Task type 2, position 0, retest_limit 0, bsp_excluded 1, state -1, world
  // matrix identity, no parts model, collision set or shadow (what was held
  // is freed). The saved pose is kept.
  void Clear() override;
  // Frees the parts model and the shadow, then the base's Release, Clear.
  void Release() override;
  // The base's Copy (copied volumes, owned), then the parts model as a copy
  // of the source's (shared geometry), its world matrix, saved pose and
  // state. An object with its own collision set binds it again to the
  // copied parts; the source's set is not taken over. A source shadow
  // replaces this object's shadow with a copy of its own.
  void Copy(const TaskObject& source) override;
  void Relight() override;
  void UndoMove() override;       // RestorePose
  // Placed again in the same sweep: volumes keep their previous matrices.
  void ReapplyMatrix() override;
  // Placed starting a new sweep.
  void ApplyMatrix() override;
  void SetPoint(float x, float y, float z) override;
  void SetPoint(const plat::Vec3& p) override;
  void SetRotation(float x, float y, float z) override;
  void SetRotation(const plat::Vec3& r) override;
  // One animation step; parts, their volumes and the base sphere placed (a
  // new sweep). 1.
  int Move() override;
  // Saves position and rotation, then draws; 0 when the model fails to draw.
  int Draw() override;
  // Matrices from the current values without advancing time; the base
  // sphere placed.
  void UpdatePose() override;
  // Nothing without ground (ground_offset > 0) or shadow. Otherwise the
  // shadow's part gets RotationY(heading) x RotationX(tilt x) x
  // RotationZ(tilt z) x Translation(0.2 above the ground) and is queued with
  // the task manager. Always 1.
  int DrawShadow(int pass) override;
  // RotationZ x RotationX x RotationY x Translation. The player, the enemies
  // and the effects build theirs in their own order.
  virtual void UpdateMatrix();

  // The model from a PRT file / one MOD2 layer (a parts model made when
  // there is none); the loader's result.
  int LoadModel(const char* path);
  int LoadMod(const char* path, int layer);
  // Installs the set: its base shape and volumes on the object, each part's
  // run of volumes on that part (up to the fewer of the model's and the
  // set's parts) and the whole-model run on the model. Every part and the
  // model are detached first, so no part keeps moving a previous set's
  // volumes. A set without volumes installs its base shape and binds
  // nothing. The set is not owned.
  void SetCollisionSet(CollisionSet* set);
  // The shapes on part `index` (-1: the whole model); 0 for count 0 or
  // without a parts model.
  int AttachShapes(int index, int count, CollisionShape* shapes);
  // Takes the shadow over (owned); casts_shadow = 1; its shadow mode = 1.
  void SetShadow(StdObject* s);
  void SetPointRotation(float px, float py, float pz, float rx, float ry, float rz, uint8_t rebuild);
  // Each angle into [-pi, pi] by whole turns. Angles beyond 64 turns are
  // brought in by one remainder; angles that are no finite number stay.
  void NormalizeRotation();
  // Plays the animation on the model (none: animation off), blending over
  // `blend` frames; the parts model's result (0 without one).
  int SetAnimation(const CAniData* animation, int blend);
  void ResetAnimation();
  uint8_t IsAnimationEnd() const;
  // Position and rotation back to the saved pose, UpdateMatrix, ReapplyMatrix.
  void RestorePose();

  std::unique_ptr<CPartsModel> parts_model;
  Mat4 world;
  plat::Vec3 saved_position = {0.0f, 0.0f, 0.0f};  // saved by Draw; not reset by Clear
  plat::Vec3 saved_rotation = {0.0f, 0.0f, 0.0f};
  CollisionSet* collision_set;  // not owned
  std::unique_ptr<StdObject> shadow;

 protected:
  // The base sphere placed with the world matrix (nothing without one).
  void PlaceBaseSphere(uint8_t keep_previous);
  // Detaches the shapes of every part and of the whole model.
  void DetachShapes();
};
