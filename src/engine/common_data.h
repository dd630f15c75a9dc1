#pragma once
// The shared scene resources every scene's 3D drawing reads: eight
// directional lights for the vertex lighting of the models, the five world-
// space frustum planes the models cull their bounding spheres against, ten
// common textures named by model materials, the stage's texture list
// (looked up by name while a stage's models load), and the seven effects and
// six sound effects the game objects name by index. One global, g_common.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/daudio.h"
#include "engine/effect.h"
#include "engine/vector3.h"
#include "platform/gpu.h"

class CommonData {
 public:
  static constexpr int kLightCount = 8;
  static constexpr int kPlaneCount = 5;
  static constexpr int kCommonTextureCount = 10;
  static constexpr int kSharedEffectCount = 7;
  static constexpr int kSharedSoundCount = 6;

  CommonData() { Clear(); }
  virtual ~CommonData() = default;
  CommonData(const CommonData&) = delete;
  CommonData& operator=(const CommonData&) = delete;

  // Lights zero (direction (0, 0, 0), intensity 0), planes zero, common
  // textures none, texture list empty. Releases nothing.
  virtual void Clear();

  // ---- lights ----
  // Stores the direction normalised (one within the tolerance of zero is
  // kept as it is; such a light lights nothing) and the intensity. The
  // direction points from the lit surface toward the light. Indices outside
  // 0..7 change nothing.
  void SetLight(int index, const Vec3& direction, float intensity);
  void SetLightIntensity(int index, float intensity);
  Vec3& GetLightDirection(Vec3& out, int index) const;  // (0, 0, 0) outside 0..7
  float GetLightIntensity(int index) const;             // 0 outside 0..7
  void ResetLights();                                   // all eight off: (0, 0, 0), 0

  // ---- frustum ----
  // Recomputes the five planes from the eye and the camera-to-world matrix:
  // the view-space normals of the set-up turned by the matrix, the far plane
  // (first) through the point at the current far distance straight ahead,
  // the four sides through the eye. Normals point into the view volume.
  void UpdateFrustum(const Vec3& eye, const Mat4& camera_to_world);

  // ---- textures ----
  // A texture from an image file (LoadTextureFromFile). 1: `*out` holds it.
  // 0: "D3DXCreateTextureFromFileExに失敗" reported, `*out` unchanged.
  int LoadTexture(const char* path, plat::TextureId* out);
  // The ten common textures in slot order; stops at the first failure (0).
  int LoadCommonTextures();
  // The texture of the first list entry whose name equals `path` exactly;
  // 0 when absent, when no list is loaded or when its names were freed.
  plat::TextureId FindTexture(const char* path) const;

  // ---- loading and release ----
  // The common textures, the shared effects and the shared sounds, in that
  // order; 0 at the first failure (reported by the failing loader).
  int Load();
  // The seven effects in index order (Effect::Init, rotation order 0);
  // effect 3 also gets the enemy's closing zone in its animation slot 1.
  // Stops at the first failure (0).
  int LoadSharedEffects();
  // The six sound effects in index order; stops at the first failure (0).
  int LoadSharedSounds();
  // Releases the common textures, the shared effects, the shared sounds and
  // the texture list, then Clear.
  void Release();

  // ---- texture list ----
  // Reads a "TXL " file (magic, int32 n, n names each ended by LF or NUL, a
  // CR kept) and loads every texture it names; a loaded list is released
  // first. A missing name is tried again with "dds" for its last three
  // characters, and the changed name is kept. 0 after one report: a wrong
  // magic, n below 0 or above the bytes left, a name the file does not hold
  // ("LoadTextureList/%sが壊れています。"), a name line over 255 bytes, a file
  // that still does not exist ("LoadTextureList/%sが存在しません。"), an image
  // that does not load. Entries loaded before a failure stay until the next
  // list or the release.
  int LoadTextureList(const char* path);
  // Texture i of the list; 0 outside 0..count - 1 or for an entry not loaded.
  plat::TextureId GetTexture(int index) const;
  // Frees the names once a stage's models are loaded; the textures stay.
  void FreeTextureNames();
  // Releases every texture of the list (the empty entries are skipped) and
  // frees both tables.
  void ReleaseTextureList();

  Vec3 light_direction[kLightCount];  // unit, toward the light; (0, 0, 0) = off
  float light_intensity[kLightCount];
  Plane frustum[kPlaneCount];         // world space: far plane, then four sides
  plat::TextureId common_textures[kCommonTextureCount];  // slot order; 0 = not loaded
  // The stage's texture list: textures and their names (the names can be
  // freed on their own once a stage's models are loaded).
  std::vector<plat::TextureId> list_textures;
  std::vector<std::string> list_names;
  Effect effects[kSharedEffectCount];  // loaded once, copied into the objects that show them
  DAudio sounds[kSharedSoundCount];    // sound effects, played by the objects
};

extern CommonData g_common;

// The camera's orientation and place (camera to world, the inverse of the
// view matrix); the camera writes it when it builds its view, billboards
// read it. Identity until then.
extern Mat4 g_inverse_view;

// The image files of the common textures, in slot order.
extern const char* const kCommonTextureFiles[CommonData::kCommonTextureCount];

// The files of the shared effects and sounds, in index order, and the
// animation effect 3 holds in its slot 1.
extern const char* const kSharedEffectFiles[CommonData::kSharedEffectCount];
extern const char* const kSharedSoundFiles[CommonData::kSharedSoundCount];
extern const char* const kZoneCloseAnimation;
constexpr int kZoneEffect = 3;

// Lights 0 to 3 at intensity 0.75 along (0, 2, 1), (0, 2, -1), (1, 2, 0) and
// (-1, 2, 0), normalised; lights 4 to 7 stay as they are. The device's own
// lighting stays off: models light their vertex colours on the CPU.
void SetDefaultLights();

// Every texture made from an image file: size from the file, A8R8G8B8,
// linear filters, no colour key (the device samples level 0 only). 1: `*out`
// holds it. 0: "D3DXCreateTextureFromFileExに失敗" reported with the result
// (a missing file, an image that cannot be decoded, no device), `*out`
// unchanged. Release it with ReleaseTextureCached.
int LoadTextureFromFile(const char* path, plat::TextureId* out);
