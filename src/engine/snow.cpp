/*
 * Draws falling snow as textured points in a box in front of a fixed eye. PointSprite owns the
 * texture and the point array and draws them; Snow adds one velocity per point, scatters the
 * flakes in Init and shifts them in Move, wrapping those that leave the box. Init must succeed
 * before there is snow to move, and both arrays then hold the same number of entries.
 */
#include "engine/snow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/common_data.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/task_object.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace {

// The snow view looks from z = -41.56 toward +z; this factor turns the
// distance to the back of the flake box into the half-width seen there.
constexpr float kEyeDistance = 41.56f;
constexpr float kHalfWidthFactor = 0.7699711f;
// Front of the flake box, 1.56 units ahead of the eye.
constexpr float kNearZ = -40.0f;
// Longest eye movement per frame that the flakes follow. It is less than the default depth of 20,
// so a single wrap is enough along z.
constexpr float kMaxEyeMotion = 10.0f;

// The game's rand(): 0..32767 from the generator GameInit seeds.
int Random() { return plat::Installed().system->NextRandom(); }

int ReportCountOutOfRange() { return ShowError("Snow::Init/雪の数が範囲外です。"); }

}  // namespace

PointSprite::PointSprite() { PointSprite::Clear(); }

PointSprite::~PointSprite() { FreeSprite(); }

// Only resets the fields and frees nothing, so whatever is held must be freed first or it leaks.
void PointSprite::Clear() {
  texture = 0;
  point_size = 0.0f;
  points = nullptr;
  count = 0;
  camera = nullptr;
}

// When only the texture fails to load, the result is 0 but the zeroed points stay allocated until
// the next Init, Release or the destructor.
int PointSprite::Init(const char* image_path, int n, float size, TaskObject* view_camera) {
  FreeSprite();  // a second Init starts over
  count = 0;
  if (n < 1 || n > kMaxPoints) {
    ReportCountOutOfRange();
    return 0;
  }
  camera = view_camera;
  point_size = size;
  points = static_cast<SpritePoint*>(MemAlloc(sizeof(SpritePoint) * static_cast<size_t>(n)));
  if (points == nullptr) return 0;
  std::memset(points, 0, sizeof(SpritePoint) * static_cast<size_t>(n));
  count = n;
  return LoadTexture(image_path);
}

int PointSprite::LoadTexture(const char* image_path) {
  const char* path = image_path ? image_path : "";
  char magic[4] = {0, 0, 0, 0};
  bool bmp = false, dds = false;
  {
    // The block closes the reader before the texture loader opens the same file.
    FileReader reader;
    if (!reader.OpenBinary(path)) return 0;  // reported by the reader
    if (reader.Read(magic, 2)) {
      bmp = magic[0] == 'B' && magic[1] == 'M';
      dds = !bmp && reader.Read(magic + 2, 2) && std::memcmp(magic, "DDS ", 4) == 0;
    }
    reader.Close();
  }
  if (!bmp && !dds) {
    char message[512];
    std::snprintf(message, sizeof message, "%s\nこの形式のファイルは読み込めません。", path);
    ShowError(message);
    return 0;
  }
  plat::TextureId id = 0;
  if (!LoadTextureFromFile(path, &id)) return 0;
  // The old texture is given up only once the new one has loaded, so a failed load leaves the
  // current one in place.
  if (texture != 0) ReleaseTextureCached(texture);
  texture = id;
  return 1;
}

void PointSprite::FreeSprite() {
  if (texture != 0) ReleaseTextureCached(texture);
  texture = 0;
  MemFree(points);
  points = nullptr;
}

void PointSprite::Release() {
  FreeSprite();
  Clear();
}

int PointSprite::Draw() {
  if (g_d3d.device == nullptr) {
    ShowErrorHr(plat::Status::InvalidCall, "DrawPrimitiveUPに失敗");
    return 0;
  }
  plat::Gpu& gpu = *g_d3d.device;
  if (!SetTextureCached(0, texture)) return 0;  // reported
  gpu.SetPointSize(point_size);
  int result = 1;
  // An empty set is no error: nothing is drawn and the result stays 1.
  if (count > 0 && points != nullptr) {
    const plat::Status s =
        gpu.DrawUser(plat::Prim::Points, static_cast<uint32_t>(count), points, sizeof(SpritePoint));
    if (s != plat::Status::Ok) {
      ShowErrorHr(s, "DrawPrimitiveUPに失敗");
      result = 0;
    }
  }
  // The other draws use the coloured, textured layout; a failed draw leaves
  // it restored too.
  gpu.SetLayout(plat::Layout::PosColorUv);
  return result;
}

Snow::Snow() { Snow::Clear(); }

Snow::~Snow() { FreeSnow(); }

void Snow::Clear() {
  PointSprite::Clear();
  velocities = nullptr;
  depth = 20.0f;
  fall_speed = -0.06f;
}

int Snow::Init(const char* image_path, int n, float size, TaskObject* view_camera) {
  // Depth and fall speed are not reset here, so values set before Init shape the new flakes.
  FreeSnow();
  if (!PointSprite::Init(image_path, n, size, view_camera)) return 0;
  velocities = static_cast<plat::Vec3*>(MemAlloc(sizeof(plat::Vec3) * static_cast<size_t>(n)));
  if (velocities == nullptr) return 0;
  for (int j = 0; j < n; ++j) {
    SpritePoint& p = points[j];
    // Steps of 0.1 give x from -32 to 32 and, below, y from -24 to 24.
    p.x = static_cast<float>(Random() % 641) * 0.1f - 32.0f;
    p.y = static_cast<float>(Random() % 481) * 0.1f - 24.0f;
    // Flakes are spread evenly in depth, not at random: with 100 flakes and depth 20 they stand
    // 0.2 apart, from -40 to -20.2.
    p.z = depth / static_cast<float>(n) * static_cast<float>(j) + kNearZ;
    p.colour = 0xFFFFFFFFu;
    const float r = static_cast<float>(Random() % 100);
    // The sideways drift is at most a fifth of the fall speed: at -0.06 it runs from -0.012 (r =
    // 0) to -0.00012 (r = 99), so flakes drift toward -x at differing rates.
    velocities[j] = plat::Vec3{0.2f * fall_speed * (1.0f - r / 100.0f), fall_speed, 0.0f};
  }
  return 1;
}

void Snow::FreeSnow() {
  MemFree(velocities);
  velocities = nullptr;
}

void Snow::Release() {
  // Has to come first, because the Clear inside the base's Release sets velocities to null.
  FreeSnow();
  PointSprite::Release();  // its Clear is this class's
}

int Snow::Move() {
  // After a failed Init the velocities are null, so this also keeps half-built snow still.
  if (points == nullptr || velocities == nullptr) return 1;
  plat::Vec3 m{0.0f, 0.0f, 0.0f};
  if (camera != nullptr) {
    camera->GetEyeMotion(m);
    const float length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    // NaN counts as too far as well.
    if (!(length <= kMaxEyeMotion) || camera->IsReplayMode()) m = plat::Vec3{0.0f, 0.0f, 0.0f};
  }
  // At depth 20 the back is 21.56 from the eye, giving hw of about 16.6 and hh of about 12.45 for
  // a 4:3 view.
  const float hw = (kEyeDistance - depth) * kHalfWidthFactor;
  const float hh = hw * 0.75f;
  for (int j = 0; j < count; ++j) {
    SpritePoint& p = points[j];
    const plat::Vec3& v = velocities[j];
    // Subtracting the eye's motion makes the flakes seem fixed in the world while the camera
    // moves.
    p.x += v.x - m.x;
    p.y += v.y - m.y;
    p.z += v.z - m.z;
    // One wrap per flake and frame; a flake outside on two axes waits for the next frame. A
    // sideways or vertical wrap lands out of view, so nothing pops in: y = -12.46 becomes about
    // 24.89. The next frame may send it back below the view, and it alternates unseen until it has
    // fallen far enough to enter at the top.
    if (p.z < kNearZ)
      p.z += depth;
    else if (p.y < -hh)
      p.y += 3.0f * hh;
    else if (p.x < -hw)
      p.x += 3.0f * hw;
    else if (p.x > hw)
      p.x -= 3.0f * hw;
    else if (p.y > hh)
      p.y -= 3.0f * hh;
    else if (p.z > -depth)
      p.z -= depth;
  }
  return 1;
}
