#pragma once
// Point sprites and the snowfall built on them. A PointSprite is a texture,
// a point size and an array of coloured points drawn as one point list; Snow
// adds the flakes' motion in a box in front of the fixed snow view. The task
// manager owns the snow: it moves it after the camera, draws it after the
// translucent objects, and releases and deletes it.
#include <cstdint>

#include "platform/gpu.h"
#include "platform/matrix.h"

class TaskObject;

// One point of the list (16 bytes, the PosColor layout).
struct SpritePoint {
  float x, y, z;
  uint32_t colour;  // 0xAARRGGBB
};
static_assert(sizeof(SpritePoint) == 16, "a point is 16 bytes");

class PointSprite {
 public:
  PointSprite();
  virtual ~PointSprite();
  PointSprite(const PointSprite&) = delete;
  PointSprite& operator=(const PointSprite&) = delete;

  virtual void Clear();
  // Loads the flake image and makes room for `count` points. 1: done.
  virtual int Init(const char* image_path, int count, float size, TaskObject* view_camera);
  // Releases the texture and frees the points, then Clear.
  virtual void Release();
  virtual int Move() { return 1; }  // a plain point list does not move
  virtual int Draw();               // the point list; 0 when the draw failed (reported)

  plat::TextureId texture;  // none: 0
  float point_size;         // POINTSIZE; with scaling a fraction of the target height
  SpritePoint* points;      // count entries
  int count;
  TaskObject* camera;       // the stage's camera; not owned

 private:
  void FreeSprite();  // what Release frees; also run by the destructor
};

class Snow : public PointSprite {
 public:
  Snow();
  ~Snow() override;

  void Clear() override;
  int Init(const char* image_path, int count, float size, TaskObject* view_camera) override;
  void Release() override;  // frees the velocities, then the point sprite's Release
  int Move() override;      // one frame of the flakes

  plat::Vec3* velocities;   // count entries, units per frame
  float depth;              // depth of the flake box
  float fall_speed;         // units per frame (negative: down); the stage sets its own before Init

 private:
  void FreeSnow();
};
