/*
 * Keeps one world matrix for a single-part object and hands it to the drawn part, the collision
 * volumes and, when needed, the billboard. The setters store placement values and rebuild that
 * matrix at once, but the part and volumes receive it later, from Move, UpdatePose or
 * ReapplyMatrix. A shadow is itself such an object, owned by its caster: DrawShadow puts it on the
 * ground and queues it for the current pass.
 */
#include "engine/std_object.h"

#include "assets/collision_shape.h"
#include "engine/task.h"

StdObject::StdObject() { StdObject::Clear(); }

StdObject::~StdObject() {
  // No virtual calls here: the part is let go of directly, the shadow by
  // its own destructor.
  part.Release();
}

void StdObject::Clear() {
  TaskObject::Clear();
  task_type = 1;
  position = {0.0f, 0.0f, 0.0f};
  moving = 1;
  billboard = 0;
  shadow_mode = 0;
  scale = {1.0f, 1.0f, 1.0f};
  base_point = {0.0f, 0.0f, 0.0f};
  base_rotation = {0.0f, 0.0f, 0.0f};
  plat::MatIdentity(base_matrix);
  // Reads the scale, base matrix and shadow mode, so it must follow their resets; the rotation
  // comes from the base class's Clear.
  UpdateMatrix();
  shadow.reset();
}

void StdObject::Release() {
  part.Release();
  ReplaceShadow(shadow, nullptr);
  // Frees the volumes and ends with the (virtual) Clear.
  TaskObject::Release();
}

void StdObject::Copy(const TaskObject& source) {
  // Every caller hands a static object here.
  const StdObject& src = static_cast<const StdObject&>(source);
  TaskObject::Copy(source);
  part.CopyFrom(src.part);
  world = src.world;
  billboard = src.billboard;
  shadow_mode = src.shadow_mode;
  base_matrix = src.base_matrix;
  scale = src.scale;
  base_point = src.base_point;
  base_rotation = src.base_rotation;
  // With no shadow in the source, the one already held here stays.
  moving = src.moving;
  // A shadow of its own: releasing either object leaves the other's intact.
  if (src.shadow) CopyShadowInto(shadow, *src.shadow);
}

void StdObject::Relight() { part.Relight(); }

void StdObject::ReapplyMatrix() {
  // Scenery placed once keeps its placement: no sweep ever reaches it.
  if (!moving) return;
  SetMoved();
  part.SetWorldMatrixKeepPrev(&world);
  PlaceVolumes(1, true);
}

void StdObject::SetPoint(float x, float y, float z) {
  position = {x, y, z};
  UpdateMatrix();
}

void StdObject::SetPoint(const plat::Vec3& p) { SetPoint(p.x, p.y, p.z); }

void StdObject::SetRotation(float x, float y, float z) {
  rotation = {x, y, z};
  UpdateMatrix();
}

void StdObject::SetRotation(const plat::Vec3& r) { SetRotation(r.x, r.y, r.z); }

int StdObject::Move() {
  if (moving) {
    part.Animate(&world);
    PlaceVolumes(0, true);
    // Null because Animate has just been given the world matrix; the branch without Animate passes
    // it here instead.
    if (billboard) part.Billboard(nullptr);
  } else if (part.animation_on) {
    part.Animate(&world);
    if (billboard) part.Billboard(nullptr);
  } else if (billboard) {
    part.Billboard(&world);
  }
  return 1;
}

int StdObject::Draw() { return part.Draw() ? 1 : 0; }

void StdObject::UpdatePose() {
  part.UpdatePose(&world);
  PlaceVolumes(0, false);
}

// Does the part's share of Move but leaves the volumes alone, so no new sweep starts.
void StdObject::RefreshBillboard() {
  if (moving || part.animation_on) {
    part.Animate(&world);
    if (billboard) part.Billboard(nullptr);
  } else if (billboard) {
    part.Billboard(&world);
  }
}

int StdObject::DrawShadow(int pass) {
  if (ground_offset > 0.0f) return 1;  // no ground below
  if (!shadow) return 1;
  // A caster that does not move is placed once, at pass 1, and later passes queue it where it
  // stands.
  if (moving || pass != 0) {
    // The offset is zero or negative here: height 5 with offset -3 puts the shadow at 5 - 3 + 0.2
    // = 2.2.
    const plat::Vec3 at = {position.x, position.y + ground_offset + kShadowLift, position.z};
    const plat::Vec3 tilt = {ground_tilt.x, rotation.y, ground_tilt.z};
    shadow->SetPointRotation(at, tilt);
    shadow->Move();
  }
  // The queue links through the shadow's own prev and next, so it must not be in another list or
  // queued twice in one pass.
  g_task.AddShadow(shadow.get());
  return 1;
}

int StdObject::Load(const char* path, int layer) { return part.LoadMod2(path, layer); }

void StdObject::UpdateMatrix() {
  Mat4 s;
  Mat4 rx;
  Mat4 ry;
  Mat4 rz;
  Mat4 t;
  plat::MatScaling(s, scale.x, scale.y, scale.z);
  plat::MatRotationX(rx, rotation.x);
  plat::MatRotationY(ry, rotation.y);
  plat::MatRotationZ(rz, rotation.z);
  plat::MatTranslation(t, position.x, position.y, position.z);
  // Scaling follows the base matrix, so the base point is in unscaled model units. With no
  // rotation, base point y 2, scale 3 and position y 10, a model point at y 3 goes to 1, then 3,
  // then 13.
  plat::MatMultiply(world, base_matrix, s);
  if (shadow_mode) {
    // A shadow turns to its heading first, then tilts onto the ground.
    plat::MatMultiply(world, world, ry);
    plat::MatMultiply(world, world, rz);
    plat::MatMultiply(world, world, rx);
  } else {
    plat::MatMultiply(world, world, rz);
    plat::MatMultiply(world, world, rx);
    plat::MatMultiply(world, world, ry);
  }
  plat::MatMultiply(world, world, t);
}

void StdObject::SetPointRotation(const plat::Vec3& p, const plat::Vec3& r) {
  position = p;
  rotation = r;
  UpdateMatrix();
}

void StdObject::SetScale(float sx, float sy, float sz) {
  scale = {sx, sy, sz};
  part.SetBoundScale(sx, sy, sz);
  UpdateMatrix();
}

void StdObject::SetBase(const plat::Vec3& point, const plat::Vec3& rotation_in) {
  base_point = point;
  base_rotation = rotation_in;
  // The world matrix starts from the base matrix, so this has to come before UpdateMatrix.
  RebuildBaseMatrix();
  UpdateMatrix();
}

void StdObject::SetBaseRotation(const plat::Vec3& rotation_in) {
  base_rotation = rotation_in;
  RebuildBaseMatrix();
  UpdateMatrix();
}

void StdObject::SetBasePoint(const plat::Vec3& point) {
  base_point = point;
  RebuildBaseMatrix();
  UpdateMatrix();
}

void StdObject::SetBillboard(uint8_t on) {
  billboard = on;
  part.billboard = on;
}

void StdObject::SetColor(uint32_t argb) { part.SetVertexColour(argb); }

// Bypasses this object's own world matrix, which may then differ from the part's.
void StdObject::SetPartMatrix(const Mat4& m) { part.world = m; }

void StdObject::SetShadow(StdObject* s) {
  ReplaceShadow(shadow, s);
  casts_shadow = 1;
  // Takes effect when the shadow's matrix is next rebuilt, which DrawShadow does on placing it.
  if (shadow) shadow->shadow_mode = 1;
}

void StdObject::ReplaceShadow(std::unique_ptr<StdObject>& slot, StdObject* s) {
  // Without this test, setting the held shadow again would delete it and leave the slot pointing
  // at freed memory.
  if (slot.get() == s) return;
  if (slot) slot->Release();
  slot.reset(s);
}

void StdObject::CopyShadowInto(std::unique_ptr<StdObject>& slot, const StdObject& source) {
  // Made first, so a source held in the slot itself is read before it goes.
  auto fresh = std::make_unique<StdObject>();
  fresh->Copy(source);
  ReplaceShadow(slot, fresh.release());
}

void StdObject::RebuildBaseMatrix() {
  // The pivot goes to the origin before any rotation.
  Mat4 r;
  plat::MatTranslation(base_matrix, -base_point.x, -base_point.y, -base_point.z);
  plat::MatRotationZ(r, base_rotation.z);
  plat::MatMultiply(base_matrix, base_matrix, r);
  plat::MatRotationX(r, base_rotation.x);
  plat::MatMultiply(base_matrix, base_matrix, r);
  plat::MatRotationY(r, base_rotation.y);
  plat::MatMultiply(base_matrix, base_matrix, r);
}

void StdObject::PlaceVolumes(uint8_t keep_previous, bool all) {
  // The base sphere is optional and is placed even when only the pose is updated; the other
  // volumes then keep their last placement.
  if (base_sphere) base_sphere->SetMatrix(&world, keep_previous, &scale);
  if (!all || !volumes) return;
  for (int i = 0; i < volume_count; ++i) volumes[i].SetMatrix(&world, keep_previous, &scale);
}
