#include "engine/snow.h"

#include "engine/d3d_device.h"
#include "engine/file_reader.h"

PointSprite::PointSprite() { PointSprite::Clear(); }

PointSprite::~PointSprite() { FreeSprite(); }

void PointSprite::Clear() {
  texture = 0;
  point_size = 0.0f;
  points = nullptr;
  count = 0;
  camera = nullptr;
}

int PointSprite::Init(const char* image_path, int n, float size, TaskObject* view_camera) {
  // Loading the flake image and filling the points come with the snowfall
  // itself; until then a point sprite starts empty.
  (void)image_path;
  (void)n;
  (void)size;
  (void)view_camera;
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
  // The point-list draw comes with the snowfall itself.
  return 1;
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
  return PointSprite::Init(image_path, n, size, view_camera);
}

void Snow::FreeSnow() {
  MemFree(velocities);
  velocities = nullptr;
}

void Snow::Release() {
  FreeSnow();
  PointSprite::Release();  // its Clear is this class's
}

int Snow::Move() {
  // The flakes' drift comes with the snowfall itself.
  return 1;
}
