#include "engine/model_object.h"

#include <algorithm>
#include <cmath>

#include "assets/collision_set.h"
#include "assets/collision_shape.h"
#include "engine/task.h"

namespace {

constexpr float kHalfTurn = 3.1415927f;
constexpr float kTurn = 6.2831855f;
// Beyond this many whole turns the loops would run for long (or forever,
// once a turn is below the float's resolution): one remainder first.
constexpr float kLoopTurns = 64.0f;

float NormalizeAngle(float a) {
  if (!std::isfinite(a)) return a;
  if (std::fabs(a) > kLoopTurns * kTurn) a = std::remainder(a, kTurn);
  while (a > kHalfTurn) a -= kTurn;
  while (a < -kHalfTurn) a += kTurn;
  return a;
}

}  // namespace

ModelObject::ModelObject() {
  ModelObject::Clear();
  parts_model = std::make_unique<CPartsModel>();
  state = 0;
}

ModelObject::~ModelObject() {
  // No virtual calls of our own here: free what Release would free.
  if (parts_model) parts_model->Release();
  if (shadow) shadow->Release();
}

void ModelObject::Clear() {
  TaskObject::Clear();
  task_type = 2;
  position = {0.0f, 0.0f, 0.0f};
  retest_limit = 0;
  bsp_excluded = 1;
  state = -1;
  plat::MatIdentity(world);
  parts_model.reset();
  collision_set = nullptr;
  shadow.reset();
}

void ModelObject::Release() {
  if (parts_model) {
    parts_model->Release();
    parts_model.reset();
  }
  StdObject::ReplaceShadow(shadow, nullptr);
  // Frees the volumes and ends with the (virtual) Clear.
  TaskObject::Release();
}

void ModelObject::Copy(const TaskObject& source) {
  if (&source == this) return;
  // Every TaskObject handed here is a model object (or derived from one).
  const ModelObject& src = static_cast<const ModelObject&>(source);
  if (!parts_model) parts_model = std::make_unique<CPartsModel>();
  TaskObject::Copy(source);
  // The parts let go of the volumes TaskObject::Copy just freed: a copied
  // model starts with no attached shapes.
  if (src.parts_model) {
    parts_model->CopyFrom(*src.parts_model);
  } else {
    parts_model->Release();
  }
  world = src.world;
  saved_position = src.saved_position;
  saved_rotation = src.saved_rotation;
  state = src.state;
  // Our own set is bound again to the copied parts; the source's is not
  // taken over, so a fresh object keeps the copied volumes unbound.
  if (collision_set) SetCollisionSet(collision_set);
  if (src.shadow) StdObject::CopyShadowInto(shadow, *src.shadow);
}

void ModelObject::Relight() {
  if (parts_model) parts_model->Relight();
}

void ModelObject::UndoMove() { RestorePose(); }

void ModelObject::ReapplyMatrix() {
  SetMoved();
  if (parts_model) parts_model->SetWorldMatrixKeepPrev(world);
  PlaceBaseSphere(1);
}

void ModelObject::ApplyMatrix() {
  SetMoved();
  if (parts_model) parts_model->SetWorldMatrix(world);
  PlaceBaseSphere(0);
}

void ModelObject::SetPoint(float x, float y, float z) {
  position = {x, y, z};
  UpdateMatrix();
}

void ModelObject::SetPoint(const plat::Vec3& p) {
  position = p;
  UpdateMatrix();
}

void ModelObject::SetRotation(float x, float y, float z) {
  rotation = {x, y, z};
  UpdateMatrix();
}

void ModelObject::SetRotation(const plat::Vec3& r) {
  rotation = r;
  UpdateMatrix();
}

int ModelObject::Move() {
  if (parts_model) parts_model->Update(world);
  PlaceBaseSphere(0);
  return 1;
}

int ModelObject::Draw() {
  saved_position = position;
  saved_rotation = rotation;
  if (!parts_model) return 1;
  return parts_model->Draw() ? 1 : 0;
}

void ModelObject::UpdatePose() {
  if (parts_model) parts_model->UpdatePose(world);
  PlaceBaseSphere(0);
}

int ModelObject::DrawShadow(int pass) {
  (void)pass;
  // ground_offset above 0: the probe found no ground under the object.
  if (ground_offset > 0.0f || !shadow) return 1;
  Mat4 m, step;
  plat::MatRotationY(m, rotation.y);
  plat::MatMultiply(m, m, plat::MatRotationX(step, ground_tilt.x));
  plat::MatMultiply(m, m, plat::MatRotationZ(step, ground_tilt.z));
  plat::MatMultiply(m, m,
                    plat::MatTranslation(step, position.x, position.y + ground_offset + StdObject::kShadowLift, position.z));
  shadow->SetPartMatrix(m);
  g_task.AddShadow(shadow.get());
  return 1;
}

void ModelObject::UpdateMatrix() {
  Mat4 step;
  plat::MatRotationZ(world, rotation.z);
  plat::MatMultiply(world, world, plat::MatRotationX(step, rotation.x));
  plat::MatMultiply(world, world, plat::MatRotationY(step, rotation.y));
  plat::MatMultiply(world, world, plat::MatTranslation(step, position.x, position.y, position.z));
}

int ModelObject::LoadModel(const char* path) {
  if (!parts_model) parts_model = std::make_unique<CPartsModel>();
  return parts_model->LoadPrt(path);
}

int ModelObject::LoadMod(const char* path, int layer) {
  if (!parts_model) parts_model = std::make_unique<CPartsModel>();
  return parts_model->LoadMod2(path, layer);
}

void ModelObject::SetCollisionSet(CollisionSet* set) {
  // First nobody moves the volumes about to be replaced (and freed).
  DetachShapes();
  collision_set = set;
  if (!set) {
    // No set: no volumes and no base sphere from one.
    SetBaseCollision(nullptr);
    SetCollision(0, nullptr);
    return;
  }
  SetBaseCollision(&set->base_shape);
  SetCollision(set->volume_count, set->volumes.get());
  if (!parts_model || !volumes || volume_count <= 0) return;
  // The runs are bound to the object's own volumes (copies or the set's).
  auto bind = [this](int index, int count, int first) {
    if (count <= 0 || first < 0 || first > volume_count - count) return;
    AttachShapes(index, count, &volumes[first]);
  };
  if (set->part_volume_counts && set->part_first_volumes) {
    const int n = std::min(parts_model->GetPartCount(), set->part_count);
    for (int i = 0; i < n; ++i) bind(i, set->part_volume_counts[i], set->part_first_volumes[i]);
  }
  bind(-1, set->whole_model_count, set->whole_model_first);
}

int ModelObject::AttachShapes(int index, int count, CollisionShape* shapes) {
  if (!parts_model || count <= 0) return 0;
  return parts_model->AttachShapes(index, count, shapes);
}

void ModelObject::SetShadow(StdObject* s) {
  StdObject::ReplaceShadow(shadow, s);
  casts_shadow = 1;
  if (s) {
    s->shadow_mode = 1;
    s->UpdateMatrix();
  }
}

void ModelObject::SetPointRotation(float px, float py, float pz, float rx, float ry, float rz, uint8_t rebuild) {
  position = {px, py, pz};
  rotation = {rx, ry, rz};
  if (rebuild) UpdateMatrix();
}

void ModelObject::NormalizeRotation() {
  rotation.x = NormalizeAngle(rotation.x);
  rotation.y = NormalizeAngle(rotation.y);
  rotation.z = NormalizeAngle(rotation.z);
}

int ModelObject::SetAnimation(const CAniData* animation, int blend) {
  return parts_model ? parts_model->SetAnimation(animation, blend) : 0;
}

void ModelObject::ResetAnimation() {
  if (parts_model) parts_model->Restart();
}

uint8_t ModelObject::IsAnimationEnd() const { return parts_model ? parts_model->IsFinished() : 0; }

void ModelObject::RestorePose() {
  position = saved_position;
  rotation = saved_rotation;
  UpdateMatrix();
  ReapplyMatrix();
}

void ModelObject::PlaceBaseSphere(uint8_t keep_previous) {
  if (base_sphere) base_sphere->SetMatrix(&world, keep_previous, nullptr);
}

void ModelObject::DetachShapes() {
  if (!parts_model) return;
  CModelPart* parts = parts_model->GetParts();
  for (int i = 0; parts && i < parts_model->GetPartCount(); ++i) parts[i].AttachShapes(0, nullptr);
  parts_model->AttachShapes(-1, 0, nullptr);
}
