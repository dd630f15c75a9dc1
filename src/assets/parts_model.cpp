// Animation, placement, lighting and drawing of a whole parts model.
#include <cmath>

#include "assets/ani_data.h"
#include "assets/collision_shape.h"
#include "assets/parts_model.h"
#include "engine/error_report.h"

// Each part is handed its own index i, so the counts must match; the test comes before any member
// changes. A null animation also stops the model clock.
int CPartsModel::SetAnimation(const CAniData* animation, int blend) {
  if (animation == nullptr) {
    animation_on = 0;
    for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].SetAnimation(nullptr, 0, 0);
    return 1;
  }
  if (animation->GetPartCount() != part_count) {
    ShowErrorHr(0, "指定されたアニメーションとパーツの数が違います。");
    return 0;
  }
  start_frame = animation->GetStartFrame();
  end_frame = animation->GetEndFrame();
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].SetAnimation(animation, i, blend);
  finished = 0;
  reverse = 0;
  animation_on = 1;
  clock = start_frame;
  return 1;
}

void CPartsModel::Update(const Mat4& m) {
  if (roots)
    for (int32_t r : *roots) parts[static_cast<size_t>(r)].Animate(&m);
  // A separate pass, so that no part stitches before every tree has taken this frame's matrices.
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].StitchJoints();
  if (animation_on && !finished) {
    if (!reverse) {
      clock += speed;
      // The fraction is cut off, so the end frame plays out in full: with end_frame 10, a clock of
      // 10.5 still runs and 11.0 finishes.
      if (std::trunc(clock) > end_frame) finished = 1;
    } else {
      clock -= speed;
      // Backward, reaching the start frame is enough: with start_frame 0, a clock of 0.5 truncates
      // to 0 and finishes.
      if (std::trunc(clock) <= start_frame) finished = 1;
    }
  }
  for (int32_t k = 0; k < shape_count; ++k) shapes[k].SetMatrix(&m, 0, nullptr);
}

void CPartsModel::UpdatePose(const Mat4& m) {
  if (roots)
    for (int32_t r : *roots) parts[static_cast<size_t>(r)].UpdatePose(&m);
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].StitchJoints();
  for (int32_t k = 0; k < shape_count; ++k) shapes[k].SetMatrix(&m, 0, nullptr);
}

void CPartsModel::Restart() {
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].Restart();
  finished = 0;
  clock = start_frame;
}

// The starting point for backward play: from end_frame 10 to start_frame 0 at speed 1, the tenth
// Update sets finished. Direction and speed are left alone.
void CPartsModel::RewindToEnd() {
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].RewindToEnd();
  finished = 0;
  clock = end_frame;
}

void CPartsModel::SetSpeed(double s) {
  speed = s;
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].SetSpeed(s);
}

void CPartsModel::SetReverse(uint8_t on) {
  // Any two nonzero values count as the same direction. Leaving here also keeps finished as it is,
  // so repeating the call does not wake a model that has run out.
  if ((on != 0) == (reverse != 0)) return;
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].SetReverse(on);
  // The clock is not moved, so play turns round at the current frame.
  finished = 0;
  reverse = on;
}

void CPartsModel::SetBlendFrames(int frames) {
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].blend_frames = frames;
}

void CPartsModel::SetWorldMatrix(const Mat4& m) {
  if (roots)
    for (int32_t r : *roots) parts[static_cast<size_t>(r)].SetWorldMatrix(&m);
  for (int32_t k = 0; k < shape_count; ++k) shapes[k].SetMatrix(&m, 0, nullptr);
}

void CPartsModel::SetWorldMatrixKeepPrev(const Mat4& m) {
  if (roots)
    for (int32_t r : *roots) parts[static_cast<size_t>(r)].SetWorldMatrixKeepPrev(&m);
  for (int32_t k = 0; k < shape_count; ++k) shapes[k].SetMatrix(&m, 1, nullptr);
}

int CPartsModel::AttachShapes(int index, int count, CollisionShape* s) {
  if (index == -1) {
    // The array is not copied, so it must outlive its use here. The pointer and the count are
    // cleared together: a count of 3 with a null pointer stores 0, and the loops over shapes never
    // touch null.
    shapes = count > 0 ? s : nullptr;
    shape_count = count > 0 && s != nullptr ? count : 0;
    return 1;
  }
  if (index < 0 || index >= part_count) return 0;
  parts[static_cast<size_t>(index)].AttachShapes(count, s);
  return 1;
}

int CPartsModel::Relight() {
  int ok = 1;
  // &= does not short-circuit, so the parts after a failure are still relit. It works on bits, so
  // a part must return exactly 1 for success; an empty model gives 1.
  for (int32_t i = 0; i < part_count; ++i) ok &= parts[static_cast<size_t>(i)].Relight();
  return ok;
}

int CPartsModel::SetVertexColour(uint32_t argb) {
  int ok = 1;
  for (int32_t i = 0; i < part_count; ++i) ok &= parts[static_cast<size_t>(i)].SetVertexColour(argb);
  return ok;
}

int CPartsModel::SetAlpha(int alpha) {
  int ok = 1;
  for (int32_t i = 0; i < part_count; ++i) ok &= parts[static_cast<size_t>(i)].SetAlpha(alpha);
  return ok;
}

void CPartsModel::Billboard() {
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].Billboard(nullptr);
}

void CPartsModel::Rotate(float x, float y, float z, const uint8_t* mask) {
  // A mask needs at least part_count bytes, one for each part index.
  for (int32_t i = 0; i < part_count; ++i)
    if (mask == nullptr || mask[i] != 0) parts[static_cast<size_t>(i)].BillboardRotate(x, y, z);
}

int CPartsModel::Draw() {
  for (int32_t i = 0; i < part_count; ++i)
    if (!parts[static_cast<size_t>(i)].Draw()) return 0;
  return 1;
}
