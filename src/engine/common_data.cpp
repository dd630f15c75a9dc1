/*
 * Holds the data shared across the program: lights, view frustum planes, common textures, effects
 * and sounds, and a replaceable list of textures read from a TXL file. Load fills the fixed tables
 * in the order textures, effects, sounds and stops at the first failure, and Release gives
 * everything back. The texture list has its own cycle: LoadTextureList drops the previous list
 * first, GetTexture then serves entries by index and FindTexture by name. Texture id 0 stands for
 * "not loaded" throughout.
 */
#include "engine/common_data.h"

#include <cstdio>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "platform/image.h"
#include "platform/platform.h"

CommonData g_common;

Mat4 g_inverse_view = {{{1.0f, 0.0f, 0.0f, 0.0f},
                        {0.0f, 1.0f, 0.0f, 0.0f},
                        {0.0f, 0.0f, 1.0f, 0.0f},
                        {0.0f, 0.0f, 0.0f, 1.0f}}};

// The position here is the slot in `common_textures`, so reordering the paths changes which
// texture each index gives.
const char* const kCommonTextureFiles[CommonData::kCommonTextureCount] = {
    "model/common_data/common_shadow.dds", "model/common_data/common_star.dds",
    "model/common_data/fboost_fire.bmp",   "model/common_data/fboost_core.bmp",
    "model/common_data/fboost_hadou.bmp",  "model/common_data/side_boost_hadou.bmp",
    "model/common_data/board.dds",         "model/common_data/energy.bmp",
    "model/common_data/yajirusi.bmp",      "model/common_data/shadow_sikaku.dds",
};

const char* const kSharedEffectFiles[CommonData::kSharedEffectCount] = {
    "model/effect/coin/main.pty",         "model/effect/hit_enemy/hit_enemy.pty",
    "model/effect/hit_enemy/star.pty",    "model/effect/start_enemy/zone.pty",
    "model/effect/ribon/main.pty",        "model/effect/torii/torii.pty",
    "model/effect/jump_dai/jump_dai.pty",
};

const char* const kSharedSoundFiles[CommonData::kSharedSoundCount] = {
    "sound/enemy/hit_poka.wav", "sound/item/coin.wav",  "sound/item/ribon.wav",
    "sound/item/bribon.wav",    "sound/item/torii.wav", "sound/item/jump_dai.wav",
};

const char* const kZoneCloseAnimation = "model/effect/end_enemy/zone.ani";

namespace {

bool LightIndexOk(int index) { return index >= 0 && index < CommonData::kLightCount; }

}  // namespace

// Without a device the status stays InvalidCall and takes the same error path as a failed load.
// `*out` is written only on success, so a caller's 0 survives a failure.
int LoadTextureFromFile(const char* path, plat::TextureId* out) {
  plat::Status s = plat::Status::InvalidCall;
  plat::TextureId id = 0;
  if (g_d3d.device != nullptr)
    s = plat::LoadTextureFile(*g_d3d.device, *plat::Installed().files, path ? path : "", id);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "D3DXCreateTextureFromFileExに失敗");
    return 0;
  }
  *out = id;
  return 1;
}

// Forgets texture ids without releasing them, so loaded textures must be released before this
// runs. Effects and sounds are not touched.
void CommonData::Clear() {
  for (int i = 0; i < kLightCount; ++i) {
    light_direction[i] = Vec3{0.0f, 0.0f, 0.0f};
    light_intensity[i] = 0.0f;
  }
  for (Plane& p : frustum) p = Plane{{0.0f, 0.0f, 0.0f}, 0.0f};
  for (plat::TextureId& t : common_textures) t = 0;
  list_textures.clear();
  list_names.clear();
}

void CommonData::SetLight(int index, const Vec3& direction, float intensity) {
  if (!LightIndexOk(index)) return;
  Vec3Normalize(light_direction[index], direction);
  light_intensity[index] = intensity;
}

void CommonData::SetLightIntensity(int index, float intensity) {
  if (LightIndexOk(index)) light_intensity[index] = intensity;
}

Vec3& CommonData::GetLightDirection(Vec3& out, int index) const {
  out = LightIndexOk(index) ? light_direction[index] : Vec3{0.0f, 0.0f, 0.0f};
  return out;
}

float CommonData::GetLightIntensity(int index) const { return LightIndexOk(index) ? light_intensity[index] : 0.0f; }

void CommonData::ResetLights() {
  for (int i = 0; i < kLightCount; ++i) {
    light_direction[i] = Vec3{0.0f, 0.0f, 0.0f};
    light_intensity[i] = 0.0f;
  }
}

// `m` must carry the origin to `eye`: each normal is transformed as a point, and subtracting `eye`
// removes the translation, leaving only the turned direction.
void CommonData::UpdateFrustum(const Vec3& eye, const Mat4& m) {
  for (int i = 0; i < kPlaneCount; ++i) {
    Vec3 n;
    Vec3TransformCoord(n, g_d3d.frustum_normals[i], m);
    Vec3Sub(n, n, eye);
    Vec3Normalize(frustum[i].n, n);
  }
  Vec3 far_point;
  Vec3TransformCoord(far_point, Vec3{0.0f, 0.0f, g_d3d.far_plane}, m);
  // Plane 0 passes through the far point, the others through the eye; d makes n·p + d zero there.
  // With a far point of (0, 0, 105) and n = (0, 0, 1), d is -105.
  frustum[0].d = -Vec3Dot(far_point, frustum[0].n);
  for (int i = 1; i < kPlaneCount; ++i) frustum[i].d = -Vec3Dot(eye, frustum[i].n);
}

int CommonData::LoadTexture(const char* path, plat::TextureId* out) { return LoadTextureFromFile(path, out); }

int CommonData::LoadCommonTextures() {
  for (int i = 0; i < kCommonTextureCount; ++i) {
    // After a failure the failed slot still holds 0, so a second call resumes there and does not
    // load the earlier ones twice.
    if (common_textures[i] != 0) continue;  // loaded already
    if (!LoadTexture(kCommonTextureFiles[i], &common_textures[i])) return 0;
  }
  return 1;
}

// The match is exact and the first of equal names wins. The sizes differ once the names are freed
// while textures remain, and the lookup then gives 0.
plat::TextureId CommonData::FindTexture(const char* path) const {
  if (path == nullptr || list_names.size() != list_textures.size()) return 0;
  for (size_t i = 0; i < list_names.size(); ++i)
    if (list_names[i] == path) return list_textures[i];
  return 0;
}

int CommonData::LoadSharedEffects() {
  for (int i = 0; i < kSharedEffectCount; ++i) {
    if (!effects[i].Init(kSharedEffectFiles[i], 0)) return 0;
    if (i == kZoneEffect && !effects[i].LoadAnimation(1, kZoneCloseAnimation)) return 0;
  }
  return 1;
}

int CommonData::LoadSharedSounds() {
  for (int i = 0; i < kSharedSoundCount; ++i)
    if (!sounds[i].Init(kSharedSoundFiles[i], 0)) return 0;
  return 1;
}

int CommonData::Load() { return LoadCommonTextures() && LoadSharedEffects() && LoadSharedSounds() ? 1 : 0; }

// The texture list has to go before Clear, which would drop its ids unreleased.
void CommonData::Release() {
  for (plat::TextureId& t : common_textures) {
    ReleaseTextureCached(t);
    t = 0;
  }
  for (Effect& e : effects) e.Release();
  for (DAudio& s : sounds) s.Release();
  ReleaseTextureList();
  Clear();
}

// A failure part way keeps the entries loaded so far; the next load or Release frees them,
// skipping those still 0.
int CommonData::LoadTextureList(const char* path) {
  ReleaseTextureList();
  FileReader reader;
  if (!reader.OpenBinary(path)) return 0;  // reported by the reader
  reader.Seek(0, SEEK_END);
  const long size = reader.Tell();
  reader.Seek(0, SEEK_SET);
  char broken[512];
  std::snprintf(broken, sizeof broken, "LoadTextureList/%sが壊れています。", reader.path);
  char magic[4] = {0, 0, 0, 0};
  if (!reader.Read(magic, sizeof magic) || std::memcmp(magic, "TXL ", 4) != 0) {
    ShowError("このファイルは、TXLファイルではありません。");
    return 0;
  }
  int32_t n = 0;
  // Every name takes at least one byte, which bounds the count before anything is allocated: a
  // 20-byte file has 12 left after magic and count, so 13 is refused.
  if (!reader.Read(&n, sizeof n) || n < 0 || static_cast<long>(n) > size - reader.Tell()) {
    ShowError(broken);
    return 0;
  }
  // Zero-filled first: a failure part way leaves no garbage entries.
  list_textures.assign(static_cast<size_t>(n), 0);
  list_names.assign(static_cast<size_t>(n), std::string());
  for (int32_t i = 0; i < n; ++i) {
    if (reader.Tell() >= size) {  // the file ends before this name
      ShowError(broken);
      return 0;
    }
    char name[256];
    if (!reader.GetLinef(name, sizeof name)) return 0;  // over 255 bytes: reported by the reader
    if (!FileReader::Exists(name)) {
      // Changes `name` in place, so the stored name, and the one FindTexture must be given, is the
      // .dds path.
      ChangeExtension(name, "dds");
      if (!FileReader::Exists(name)) {
        char message[512];
        std::snprintf(message, sizeof message, "LoadTextureList/%sが存在しません。", name);
        ShowError(message);
        return 0;
      }
    }
    list_names[static_cast<size_t>(i)] = name;
    if (!LoadTexture(name, &list_textures[static_cast<size_t>(i)])) return 0;
  }
  reader.Close();
  return 1;
}

plat::TextureId CommonData::GetTexture(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= list_textures.size()) return 0;
  return list_textures[static_cast<size_t>(index)];
}

// Lookup by index keeps working afterwards; only lookup by name ends.
void CommonData::FreeTextureNames() {
  list_names.clear();
  list_names.shrink_to_fit();
}

void CommonData::ReleaseTextureList() {
  for (plat::TextureId t : list_textures)
    if (t != 0) ReleaseTextureCached(t);
  list_textures.clear();
  list_textures.shrink_to_fit();
  list_names.clear();
  list_names.shrink_to_fit();
}

// Four equal lights leaning towards +z, -z, +x and -x. SetLight normalises them, so (0, 2, 1) is
// stored as about (0, 0.894, 0.447).
void SetDefaultLights() {
  g_common.SetLight(0, Vec3{0.0f, 2.0f, 1.0f}, 0.75f);
  g_common.SetLight(1, Vec3{0.0f, 2.0f, -1.0f}, 0.75f);
  g_common.SetLight(2, Vec3{1.0f, 2.0f, 0.0f}, 0.75f);
  g_common.SetLight(3, Vec3{-1.0f, 2.0f, 0.0f}, 0.75f);
}
