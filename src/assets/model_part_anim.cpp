// Playback of a part's two animation slots with blending, its matrices,
// billboards and the stitching of its skin to its parent.
#include <algorithm>
#include <cmath>

#include "assets/collision_shape.h"
#include "assets/model_part.h"
#include "engine/common_data.h"

namespace {

// Relies on the three rotation channels being numbered consecutively, kAniRy first and kAniRz
// last.
bool IsRotation(int channel) { return channel >= kAniRy && channel <= kAniRz; }

// The camera's orientation: the inverse view without its translation row
// and fourth column.
Mat4 CameraOrientation() {
  Mat4 r = g_inverse_view;
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  return r;
}

}  // namespace

// Vectors are rows, so the leftmost factor acts first and the translation is not scaled: with an
// identity base, scale 2 and a shift of 5, a point at x = 1 goes to 2 and then to 7.
Mat4& BuildPartMatrix(Mat4& out, const Mat4& base, const float (&c)[kAniChannelCount], uint8_t billboard) {
  Mat4 m, step;
  plat::MatMultiply(m, base, plat::MatScaling(step, c[kAniSx], c[kAniSy], c[kAniSz]));
  if (!billboard) {
    plat::MatMultiply(m, m, plat::MatRotationZ(step, c[kAniRz]));
    plat::MatMultiply(m, m, plat::MatRotationX(step, c[kAniRx]));
    plat::MatMultiply(m, m, plat::MatRotationY(step, c[kAniRy]));
  }
  plat::MatMultiply(out, m, plat::MatTranslation(step, c[kAniTx], c[kAniTy], c[kAniTz]));
  return out;
}

void CModelPart::SetAnimation(const CAniData* animation, int part_index, int blend) {
  if (animation == nullptr) {
    animation_on = 0;
    return;
  }
  SetAnimation(animation->table, part_index, blend);
}

void CModelPart::SetAnimation(const std::shared_ptr<const AniTable>& animation, int part_index, int blend) {
  if (!animation || part_index < 0 || part_index >= animation->part_count) {
    animation_on = 0;
    return;
  }
  // Switching animation off leaves the slot filled, so a later call with a nonzero blend still
  // blends out of what was shown before.
  if (slots[current_slot].animation) {
    blend_frames = blend;
    // The old animation stays in its slot and is blended out of.
    if (blend != 0) current_slot ^= 1;
  } else {
    blend_frames = 0;
  }
  AniSlot& s = slots[current_slot];
  s.animation = animation;
  s.part_index = part_index;
  // Table, part index and base must be in place before Restart, which builds the local matrix from
  // them.
  s.base = animation->parts[static_cast<size_t>(part_index)].base_matrix;
  Restart();
  animation_on = 1;
  s.finished = 0;
  speed = 1.0;
  reverse = 0;
}

void CModelPart::RestartSlot(int slot) {
  AniSlot& s = slots[slot];
  if (!s.animation) return;
  const CAniPart& p = s.animation->parts[static_cast<size_t>(s.part_index)];
  for (int c = 0; c < kAniChannelCount; ++c) s.cursors[c].ToStart(p.channels[c], c);
  s.clock = s.animation->start_frame;
  s.finished = 0;
}

// Without an animation in the shown slot the local matrix stays as it is, but the material
// textures still go back to their first frame.
void CModelPart::Restart() {
  RestartSlot(current_slot);
  BuildLocalMatrix();
  for (int32_t k = 0; k < material_count; ++k) materials[static_cast<size_t>(k)].RestartTxa();
}

// Leaves the finished flag alone, and Animate does not step a finished slot. A part that has ended
// therefore also needs SetReverse, which clears the flag and keeps the clock, before it plays back
// from here.
void CModelPart::RewindToEnd() {
  AniSlot& s = slots[current_slot];
  if (!s.animation) return;
  const CAniPart& p = s.animation->parts[static_cast<size_t>(s.part_index)];
  for (int c = 0; c < kAniChannelCount; ++c) s.cursors[c].ToEnd(p.channels[c], c);
  s.clock = s.animation->end_frame;
  BuildLocalMatrix();
}

void CModelPart::SetReverse(uint8_t on) {
  reverse = on;
  AniSlot& s = slots[current_slot];
  for (CAniCursor& c : s.cursors) c.past_last = 0;
  s.finished = 0;
  blend_frames = 0;  // a running blend ends
}

// Uses the shown slot's values alone, without any blend. A part that has no animation keeps the
// local matrix it was given.
void CModelPart::BuildLocalMatrix() {
  const AniSlot& s = slots[current_slot];
  if (!s.animation) return;
  float c[kAniChannelCount];
  for (int k = 0; k < kAniChannelCount; ++k) c[k] = s.cursors[k].value;
  BuildPartMatrix(local, s.base, c, billboard);
}

// The slot must hold an animation; Animate tests this before both calls. The cursors get the clock
// as it stood before this frame, and the caller advances it afterwards.
void CModelPart::StepSlot(int slot, bool backward) {
  AniSlot& s = slots[slot];
  const AniTable& a = *s.animation;
  const CAniPart& p = a.parts[static_cast<size_t>(s.part_index)];
  for (int c = 0; c < kAniChannelCount; ++c) {
    if (backward) {
      s.cursors[c].StepBackward(p.channels[c], a.start_frame, a.end_frame, s.clock, speed);
    } else {
      s.cursors[c].StepForward(p.channels[c], a.start_frame, a.end_frame, s.clock, speed);
    }
  }
}

void CModelPart::Animate(const Mat4* parent_matrix) {
  AniSlot& s = slots[current_slot];
  if (!animation_on || !s.animation) {
    // Without a parent matrix the world matrix is left untouched here, whereas ComposeWorld would
    // overwrite it with the local one.
    if (parent_matrix != nullptr) plat::MatMultiply(world, local, *parent_matrix);
  } else {
    AniSlot& o = slots[current_slot ^ 1];
    const AniTable& a = *s.animation;
    // The tests work on whole frames. With end frame 30 and speed 0.5, clock 30.5 still counts as
    // frame 30 and only 31.0 is past the end. Backward from start frame 0, clock -0.5 truncates to
    // 0 and the end comes at -1.
    const double shown_frame = std::trunc(s.clock);
    const double e = shown_frame - a.start_frame;
    // The end of the shown animation: past the end frame forward; below the
    // start frame backward (frame 0 for an animation starting at 0).
    if (!reverse) {
      if (shown_frame > a.end_frame) {
        if (a.loop) {
          Restart();
        } else {
          s.finished = 1;
        }
      }
    } else if (shown_frame < a.start_frame) {
      s.finished = 1;
    }
    // The end of the animation blended out of.
    if (e < blend_frames && blend_frames != 0 && o.animation && std::trunc(o.clock) >= o.animation->end_frame) {
      if (o.animation->loop) {
        RestartSlot(current_slot ^ 1);
      } else {
        o.finished = 1;
      }
    }
    // A finished part keeps its last local matrix, yet its world matrix below is still composed,
    // so it goes on following its parent.
    if (!s.finished) {
      float b = 0.0f;
      if (e < blend_frames) {
        // The weight of the new animation: with a blend of 10 frames it is 0 at e = 0, 0.5 at e =
        // 5, and at e = 10 the blend is switched off.
        b = static_cast<float>(e / blend_frames);
      } else {
        blend_frames = 0;  // the blend is over
      }
      const bool blending = e < blend_frames && o.animation;
      StepSlot(current_slot, reverse != 0);
      if (blending && !o.finished) {
        // The old animation runs forward at the shared speed, which SetAnimation has set back to 1
        // for the new one.
        StepSlot(current_slot ^ 1, false);
        o.clock += speed;
      }
      s.clock += reverse ? -speed : speed;
      if (!blending) {
        BuildLocalMatrix();
      } else {
        // Bases element by element (not orthonormal in between), values
        // linearly, angles first brought within half a turn of each other.
        Mat4 base;
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) base.m[r][c] = (1.0f - b) * o.base.m[r][c] + b * s.base.m[r][c];
        float v[kAniChannelCount];
        for (int c = 0; c < kAniChannelCount; ++c) {
          float from = o.cursors[c].value, to = s.cursors[c].value;
          // Without this, a blend from 350 to 10 degrees would pass through 180 at its middle
          // instead of taking the short way through 0.
          if (IsRotation(c)) AngleUnwrap(from, to);
          v[c] = (1.0f - b) * from + b * to;
        }
        BuildPartMatrix(local, base, v, billboard);
      }
    }
    ComposeWorld(parent_matrix);
  }
  // The children need this part's finished world matrix, so they come after it has been composed.
  for (CModelPart* child : children) child->Animate(&world);
  MoveShapes(0);
}

// During a blend this shows the new animation's pose unblended, since BuildLocalMatrix reads one
// slot only; the next Animate blends again.
void CModelPart::UpdatePose(const Mat4* parent_matrix) {
  if (animation_on) BuildLocalMatrix();
  ComposeWorld(parent_matrix);
  for (CModelPart* child : children) child->UpdatePose(&world);
  MoveShapes(0);
}

void CModelPart::ComposeWorld(const Mat4* parent_matrix) {
  if (parent_matrix != nullptr) {
    plat::MatMultiply(world, local, *parent_matrix);
  } else {
    world = local;
  }
}

void CModelPart::MoveShapes(uint8_t keep_previous) {
  // Empty or null shapes give a count of 0 in AttachShapes, so the pointer is not touched then.
  for (int32_t k = 0; k < shape_count; ++k) shapes[k].SetMatrix(&world, keep_previous, nullptr);
}

void CModelPart::SetWorldMatrixKeepPrev(const Mat4* m) {
  ComposeWorld(m);
  for (CModelPart* child : children) child->SetWorldMatrixKeepPrev(&world);
  MoveShapes(1);
}

void CModelPart::SetWorldMatrix(const Mat4* m) {
  ComposeWorld(m);
  for (CModelPart* child : children) child->SetWorldMatrix(&world);
  MoveShapes(0);
}

// The orientation has no translation, so the part turns about its own origin and stays where the
// matrix puts it. Only this part's world matrix changes, not its children or shapes. Call it after
// Animate, whose composed world matrix would replace the result.
void CModelPart::Billboard(const Mat4* m) {
  const Mat4 r = CameraOrientation();
  const Mat4 w = m != nullptr ? *m : world;
  plat::MatMultiply(world, r, w);
}

void CModelPart::BillboardRotate(float x, float y, float z) {
  Mat4 m = CameraOrientation(), step;
  plat::MatMultiply(m, m, plat::MatRotationZ(step, -z));
  plat::MatMultiply(m, m, plat::MatRotationX(step, -x));
  plat::MatMultiply(m, m, plat::MatRotationY(step, -y));
  plat::MatMultiply(world, m, world);
}

// Needs the partners from ResolveJointSets and this frame's local matrix, so it belongs after
// Animate. It also changes the parent's mesh, so the parent should be drawn after its children are
// stitched.
int CModelPart::StitchJoints() {
  if (!loaded || !mesh) return 1;
  CModelPart* p = parent != nullptr && parent->loaded && parent->mesh ? parent : nullptr;
  bool moved = false;
  if (joints && !joints->parent_sets.empty() && p != nullptr && p->joints) {
    Mat4 inverse;
    // A local matrix without an inverse (a scale of 0) leaves the own groups where they are.
    const bool invertible = plat::MatInverse(inverse, local);
    const std::vector<JointSet>& partner_sets = p->joints->child_sets;
    for (size_t i = 0; i < joints->parent_sets.size(); ++i) {
      const int32_t k = joints->partners[i];
      if (k < 0 || static_cast<size_t>(k) >= partner_sets.size()) continue;  // no partner: unstitched
      const JointSet& own = joints->parent_sets[i];
      const JointSet& partner = partner_sets[static_cast<size_t>(k)];
      // Sets of unequal length are stitched up to the shorter one; the remaining joint vertices
      // are not moved.
      const int32_t n = std::min(own.count, partner.count);
      for (int32_t j = 0; j < n; ++j) {
        Vec3 q, mid;
        Vec3TransformCoord(q, own.rest[static_cast<size_t>(j)], local);
        const Vec3& r = partner.rest[static_cast<size_t>(j)];
        // The middle is taken in the parent's space. If the own rest x is 4, the local matrix
        // shifts by 2 and the partner rests at 8, the middle of 6 and 8 is 7. The parent's group
        // gets 7 and the own group 5, which the local matrix carries to 7 again.
        Vec3Set(mid, (q.x + r.x) / 2.0f, (q.y + r.y) / 2.0f, (q.z + r.z) / 2.0f);
        p->mesh->SetGroupPosition(partner.groups[static_cast<size_t>(j)], mid);
        if (invertible) {
          Vec3 back;
          mesh->SetGroupPosition(own.groups[static_cast<size_t>(j)], Vec3TransformCoord(back, mid, inverse));
        }
      }
      moved = true;
    }
  }
  // The literal path sends both buffers every frame; otherwise only what
  // stitching changed is marked for sending.
  if (moved || g_mesh_draw_mode.eager_uploads) {
    if (!mesh->Upload(1)) return 0;
    if (p != nullptr && !p->mesh->Upload(1)) return 0;
  }
  return 1;
}
