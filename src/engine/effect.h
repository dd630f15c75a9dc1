#pragma once
// A short-lived animated model: a hit spark, a boost flame, a coin burst, the
// zone where an enemy comes into play. It is a model object of task type 6,
// loaded from a PRT or MOD2 file with an optional ".cfg" beside it
// (billboarding and translucency) and an optional ".ani" animation, moving
// by a velocity and an acceleration. Its owner registers it to show it
// (registering restarts it); it unregisters itself once its lifetime in
// frames has passed or, with no lifetime, once its animation has ended.
//
// Loaded effects are copied into the objects that show them. Animations and
// the billboard mask are shared between an effect and its copies and live
// as long as any effect uses them, so a copy keeps working after its source
// is released.
//
// The .cfg file ("key value" lines, ';' comments; keys are presence tests):
//   #BILLBOARD       the parts face the camera (the value is not used)
//   #NOBILLBOARD<i>  ... except part i
//   #ALPHABREND <m>  drawn translucent with alpha mode m (0 without a value)
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model_object.h"

class CAniData;

class Effect : public ModelObject {
 public:
  static constexpr int kAnimationSlots = 2;

  Effect();  // the base's constructor, then Clear
  ~Effect() override;

  // The base's Clear, then task type 6, no animations, billboard 0, no mask,
  // lifetime, age, velocity and acceleration 0, rotation order 0.
  void Clear() override;
  // Lets go of the animations and the mask (freed with their last user),
  // then the base's Release and Clear.
  void Release() override;
  // StepMotion, the base's Move, the masked parts turned toward the camera,
  // one frame older; unregisters itself when its lifetime has passed (age >
  // lifetime, lifetime > 0) or its animation has ended (lifetime <= 0). The
  // base's 0 is passed on.
  int Move() override;
  // 0 restarts: the slot-0 animation from its start, the pose, age,
  // velocity and acceleration 0. Other states are only stored.
  void SetState(int n) override;
  void UpdatePose() override;        // the base's, then every part billboarded
  void RefreshBillboard() override;  // with billboard: the pose, then the masked parts
  // By the rotation order: 0 RotationZ x RotationX x RotationY x
  // Translation, else RotationY x RotationZ x RotationX x Translation.
  void UpdateMatrix() override;

  // Loads the model by the last three characters of the path ("pty": a PRT
  // file, "mod": MOD2 layer 0; case-sensitive), the .cfg and the .ani beside
  // it. 0: reported ("Effect::Init/ファイルの指定が間違っています。", or the
  // loaders' messages); a broken .ani leaves the model loaded.
  int Init(const char* path, uint8_t order);
  // A non-looping animation into slot 0 or 1 (a held one is let go). Other
  // slots: "Effect::LoadAnimation/規定の数を超えました。" and 0.
  int LoadAnimation(int slot, const char* path);
  // Plays the animation of the slot from its start. An empty slot (or one
  // outside 0 and 1): "Effect::SetIndexAnimation/初期化されていないアニメーションがセットされようとしました。"
  // and nothing changes.
  void SetIndexAnimation(int slot);
  // A copy of `source`: its model (shared geometry), the animations it holds
  // (slots it leaves empty keep this effect's), billboard, mask, lifetime,
  // velocity and acceleration; age 0. The rotation order stays this one's.
  void CopyFrom(const Effect& source);
  void MultiplyMatrix(const Mat4& m);  // world = m x world
  // Turns about y toward the first object of task list 3; nothing without one.
  void FacePlayer();
  // velocity += acceleration; when the velocity is not zero, position +=
  // velocity and UpdateMatrix.
  void StepMotion();

  std::shared_ptr<CAniData> animations[kAnimationSlots];
  uint8_t billboard;
  float lifetime;
  float age;
  plat::Vec3 velocity;
  plat::Vec3 acceleration;
  std::shared_ptr<const std::vector<uint8_t>> billboard_mask;  // one byte per part; none without
  uint8_t rotation_order;

 private:
  // Reads the .cfg beside the model; 0 when it exists but cannot be opened.
  int ReadConfig(const char* cfg_path);
};
