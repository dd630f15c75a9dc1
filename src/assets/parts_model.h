#pragma once
// A whole animated model: CModelPart nodes linked into one or more trees by
// a PRT file, with a model clock and finished flag, collision shapes on
// single parts or on the whole model, and operations on all parts at once.
// A model can also be one MOD2 layer, and a model can be copied so that many
// objects share one loaded geometry (each copy has its own nodes, matrices,
// animation state and materials).
//
// The PRT file (text): "PTYF"; the part count N; N part lines "path layer"
// (a line starting with a digit instead copies the earlier part of that
// index); then to the end of the file link lines "parent child".
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/model_part.h"

class CAniData;
class CollisionShape;

struct PartLink {
  int32_t parent;
  int32_t child;
};

class CPartsModel {
 public:
  CPartsModel() { Reset(); }
  ~CPartsModel() = default;
  CPartsModel(const CPartsModel&) = delete;
  CPartsModel& operator=(const CPartsModel&) = delete;

  void Reset();  // no parts, speed 1 (lets go of shared tables)

  // Loads a PRT file; whatever the model held is released first. 1: loaded
  // (parts whose layer failed, or whose line is broken, have reported and
  // stay empty; broken links are reported and skipped). 0: reported
  // ("%sが見つかりません。", "このファイルはPRTファイルではありません。", or
  // "%sが壊れています。" for a part count that is negative or beyond the
  // file) with nothing kept.
  int LoadPrt(const char* path);
  // One part from one MOD2 layer, the single root. 0: the part's report;
  // nothing kept.
  int LoadMod2(const char* path, int layer);
  // A copy of `other` (released first): copied nodes relinked among
  // themselves; shared geometry, textures, joint sets, roots and links; the
  // animation, end and start frame and speed taken over, the clock at the
  // start frame. A copy starts with no attached shapes.
  void CopyFrom(const CPartsModel& other);

  // Plays the animation on every part (none: animation off). An animation
  // made for another number of parts: "指定されたアニメーションとパーツの数が違います。"
  // (code 0) and 0, the old one keeps playing. Every part's speed becomes 1;
  // the model's own speed is kept.
  int SetAnimation(const CAniData* animation, int blend);
  // One frame: the roots animate (children follow), every part stitches,
  // the model clock moves (finished past the end frame forward, at the start
  // frame or before backward), the whole-model shapes advance.
  void Update(const Mat4& m);
  // Matrices from the current values without advancing time.
  void UpdatePose(const Mat4& m);
  void Restart();
  void RewindToEnd();
  void SetSpeed(double s);
  void SetReverse(uint8_t on);  // nothing when already so
  void SetBlendFrames(int frames);
  void SetWorldMatrix(const Mat4& m);
  void SetWorldMatrixKeepPrev(const Mat4& m);
  // Shapes (owned by the caller) on part `index`, or on the whole model for
  // -1. 0 for an index outside the model.
  int AttachShapes(int index, int count, CollisionShape* shapes);
  int Relight();
  int SetVertexColour(uint32_t argb);
  int SetAlpha(int alpha);
  void Billboard();
  // BillboardRotate on every part, or on those whose mask byte is nonzero.
  void Rotate(float x, float y, float z, const uint8_t* mask);
  // Every part in index order; the first failure returns 0.
  int Draw();
  void Release();
  // Frees the secondary part lists and proxy parts of the parts. No
  // operation fills them in this system, so there is nothing to free.
  void ReleaseAttachments() {}

  uint8_t IsFinished() const { return finished; }
  double GetClock() const { return clock; }
  int GetPartCount() const { return part_count; }
  CModelPart* GetParts() { return parts.get(); }
  const CModelPart* GetParts() const { return parts.get(); }

  uint8_t tables_owned;            // 1: this model made the root and link tables
  int32_t part_count;
  std::unique_ptr<CModelPart[]> parts;
  std::shared_ptr<const std::vector<int32_t>> roots;  // parts without a parent, in order
  std::shared_ptr<const std::vector<PartLink>> links; // in file order; at most part_count
  uint8_t animation_on;
  int32_t start_frame, end_frame;
  double clock;
  uint8_t finished;
  double speed;
  uint8_t reverse;
  CollisionShape* shapes;          // whole-model shapes
  int32_t shape_count;

 private:
  void Link(const std::vector<PartLink>& table);
};
