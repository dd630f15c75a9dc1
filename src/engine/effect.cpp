#include "engine/effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/ani_data.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/task.h"

namespace {

constexpr const char* kBadExtension = "Effect::Init/ファイルの指定が間違っています。";
constexpr const char* kSlotOutOfRange = "Effect::LoadAnimation/規定の数を超えました。";
constexpr const char* kEmptySlot =
    "Effect::SetIndexAnimation/初期化されていないアニメーションがセットされようとしました。";

// Below this a velocity component counts as standing still.
constexpr float kStill = 0.0005f;

// The path with its last three characters replaced by `ext`, into a buffer
// of 256 bytes. 0 when the path does not fit (a cut path would name some
// other file) or is shorter than three.
int CompanionPath(const char* path, const char* ext, char (&out)[256]) {
  const size_t len = std::strlen(path);
  if (len >= sizeof out) return 0;
  std::memcpy(out, path, len + 1);
  return ChangeExtension(out, ext);
}

// The mask for CPartsModel::Rotate; none (every part turns) without one or
// when the model has more parts than the mask has bytes (a mask left from
// an earlier, smaller model).
const uint8_t* MaskData(const Effect& e) {
  if (!e.billboard_mask || !e.parts_model) return nullptr;
  if (e.billboard_mask->size() < static_cast<size_t>(e.parts_model->GetPartCount())) return nullptr;
  return e.billboard_mask->data();
}

}  // namespace

Effect::Effect() { Effect::Clear(); }

Effect::~Effect() = default;

void Effect::Clear() {
  ModelObject::Clear();
  task_type = 6;
  for (auto& a : animations) a.reset();
  billboard = 0;
  lifetime = 0.0f;
  age = 0.0f;
  velocity = {0.0f, 0.0f, 0.0f};
  acceleration = {0.0f, 0.0f, 0.0f};
  billboard_mask.reset();
  rotation_order = 0;
}

void Effect::Release() {
  // Ends with the (virtual) Clear, which lets go of the animations and the
  // mask: each is freed with the last effect using it.
  ModelObject::Release();
}

int Effect::Move() {
  StepMotion();
  if (!ModelObject::Move()) return 0;
  if (billboard && parts_model) parts_model->Rotate(rotation.x, rotation.y, rotation.z, MaskData(*this));
  age += 1.0f;
  if (lifetime > 0.0f) {
    if (age > lifetime) g_task.RemoveTask(this);
  } else if (IsAnimationEnd()) {
    g_task.RemoveTask(this);
  }
  return 1;
}

void Effect::SetState(int n) {
  state = n;
  if (n != 0) return;
  if (parts_model) {
    if (animations[0]) parts_model->Restart();
    parts_model->UpdatePose(world);
  }
  age = 0.0f;
  velocity = {0.0f, 0.0f, 0.0f};
  acceleration = {0.0f, 0.0f, 0.0f};
}

void Effect::UpdatePose() {
  ModelObject::UpdatePose();
  if (billboard && parts_model) parts_model->Billboard();
}

void Effect::RefreshBillboard() {
  if (!billboard) return;
  ModelObject::UpdatePose();
  if (parts_model) parts_model->Rotate(rotation.x, rotation.y, rotation.z, MaskData(*this));
}

void Effect::UpdateMatrix() {
  Mat4 rx, ry, rz, t, a, b;
  plat::MatRotationX(rx, rotation.x);
  plat::MatRotationY(ry, rotation.y);
  plat::MatRotationZ(rz, rotation.z);
  plat::MatTranslation(t, position.x, position.y, position.z);
  if (rotation_order == 0) {
    plat::MatMultiply(a, rz, rx);
    plat::MatMultiply(b, a, ry);
  } else {
    plat::MatMultiply(a, ry, rz);
    plat::MatMultiply(b, a, rx);
  }
  plat::MatMultiply(world, b, t);
}

int Effect::Init(const char* path, uint8_t order) {
  rotation_order = order;
  const size_t len = path ? std::strlen(path) : 0;
  if (len < 3) {
    ShowError(kBadExtension);
    return 0;
  }
  const char* ext = path + len - 3;
  if (std::strcmp(ext, "pty") == 0) {
    if (!LoadModel(path)) return 0;
  } else if (std::strcmp(ext, "mod") == 0) {
    if (!LoadMod(path, 0)) return 0;
  } else {
    ShowError(kBadExtension);
    return 0;
  }

  char companion[256];
  if (CompanionPath(path, "cfg", companion) && FileReader::Exists(companion)) {
    if (!ReadConfig(companion)) return 0;
  }
  if (parts_model) parts_model->SetVertexColour(0xFFFFFFFFu);

  if (!CompanionPath(path, "ani", companion) || !FileReader::Exists(companion)) return 1;
  animations[0] = std::make_shared<CAniData>();
  // An animation that does not load, or was made for another number of
  // parts, has reported; the model stays loaded without it.
  if (!animations[0]->Load(companion, 0) || !ModelObject::SetAnimation(animations[0].get(), 0)) {
    animations[0].reset();
    return 0;
  }
  return 1;
}

int Effect::ReadConfig(const char* cfg_path) {
  FileReader reader;
  if (!reader.OpenText(cfg_path)) return 0;
  // Every lookup reads the file from its start, so their order is free.
  int unused = 0;
  if (ReadConfigInt(reader, "#BILLBOARD", &unused)) {
    billboard = 1;
    const int parts = parts_model ? parts_model->GetPartCount() : 0;
    auto mask = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(parts > 0 ? parts : 0), 1);
    for (int i = 0; i < parts; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "#NOBILLBOARD%d", i);
      int v = 0;
      if (ReadConfigInt(reader, key, &v)) (*mask)[static_cast<size_t>(i)] = 0;
    }
    billboard_mask = std::move(mask);
  }
  int mode = 0;  // a bare key keeps it: mode 0
  if (ReadConfigInt(reader, "#ALPHABREND", &mode)) {
    translucent = 1;
    alpha_mode = static_cast<uint8_t>(mode);
  }
  reader.Close();
  return 1;
}

int Effect::LoadAnimation(int slot, const char* path) {
  if (slot < 0 || slot >= kAnimationSlots) {
    ShowError(kSlotOutOfRange);
    return 0;
  }
  auto loaded = std::make_shared<CAniData>();
  if (!loaded->Load(path, 0)) return 0;
  animations[slot] = std::move(loaded);
  owns_resources = 1;
  return 1;
}

void Effect::SetIndexAnimation(int slot) {
  if (slot < 0 || slot >= kAnimationSlots || !animations[slot]) {
    ShowError(kEmptySlot);
    return;
  }
  ModelObject::SetAnimation(animations[slot].get(), 0);
  ResetAnimation();
}

void Effect::CopyFrom(const Effect& source) {
  if (&source == this) return;
  ModelObject::Copy(source);
  for (int i = 0; i < kAnimationSlots; ++i)
    if (source.animations[i]) animations[i] = source.animations[i];
  if (source.animations[0]) ModelObject::SetAnimation(animations[0].get(), 0);
  billboard = source.billboard;
  billboard_mask = source.billboard_mask;
  lifetime = source.lifetime;
  velocity = source.velocity;
  acceleration = source.acceleration;
  age = 0.0f;
}

void Effect::MultiplyMatrix(const Mat4& m) {
  const Mat4 old = world;
  plat::MatMultiply(world, m, old);
}

void Effect::FacePlayer() {
  const TaskObject* player = g_task.First(3);
  if (!player) return;
  rotation.y = -(std::atan2(player->position.z - position.z, player->position.x - position.x) + 1.5707964f);
  UpdateMatrix();
}

void Effect::StepMotion() {
  velocity.x += acceleration.x;
  velocity.y += acceleration.y;
  velocity.z += acceleration.z;
  if (std::fabs(velocity.x) <= kStill && std::fabs(velocity.y) <= kStill && std::fabs(velocity.z) <= kStill) return;
  position.x += velocity.x;
  position.y += velocity.y;
  position.z += velocity.z;
  UpdateMatrix();
}
