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
  // Stores camera, count and point size, makes room for `count` points
  // (1 to kMaxPoints; else "Snow::Init/雪の数が範囲外です。") and loads the
  // image. 1: done; 0: reported, the points stay until Release.
  virtual int Init(const char* image_path, int count, float size, TaskObject* view_camera);
  // Releases the texture and frees the points, then Clear.
  virtual void Release();
  virtual int Move() { return 1; }  // a plain point list does not move
  // The point list in one call (stage-0 texture, point size, stride 16);
  // then the 24-byte layout of the other draws back. 0 when the draw failed
  // ("DrawPrimitiveUPに失敗" reported).
  virtual int Draw();
  // A BMP ("BM") or DDS ("DDS ") image into `texture`; anything else:
  // "<path>\nこの形式のファイルは読み込めません。" and 0.
  int LoadTexture(const char* image_path);

  static constexpr int kMaxPoints = 65535;  // what one draw call takes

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

  // Depth 20, fall -0.06, no velocities, and the point sprite's Clear.
  void Clear() override;
  // The point sprite, then every flake at a random place of the box (the
  // platform's rand(), seeded at start-up) with a sideways drift of 0.002 to 0.2 times the fall.
  int Init(const char* image_path, int count, float size, TaskObject* view_camera) override;
  void Release() override;  // frees the velocities, then the point sprite's Release
  // One frame: every flake moves by its velocity against the camera's eye
  // motion (none above 10 units, in replay or without a camera), then the
  // first of the six wrap rules that applies. No allocation.
  int Move() override;

  plat::Vec3* velocities;   // count entries, units per frame
  float depth;              // depth of the flake box
  float fall_speed;         // units per frame (negative: down); the stage sets its own before Init

 private:
  void FreeSnow();
};
