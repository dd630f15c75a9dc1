#pragma once
// The base of every 2D screen object: one textured quad of four vertices in
// the 640x480 layout, with a draw-order key, alpha, blinking, a per-frame
// velocity and an eased move toward a target. Shown by registering it with
// the task manager (Task::SetTask), which updates and draws it once per frame
// until Task::RemoveTask. Main thread only.
//
// Units: the public operations take pixels of the layout (x rightward from
// the left edge, y upward from the bottom edge, a position being the top-left
// corner), except SetCornerPosition. Inside, positions, corners, velocities
// and targets are layout units of 10 px (x 0..64, y 0..48, z = 0), converted
// with "* 0.1f".
#include <cstdint>

#include "engine/entry_2d.h"
#include "engine/vector3.h"
#include "platform/gpu.h"

// The device's position / colour / uv vertex.
struct Vertex2D {
  float x, y, z;   // layout units; z always 0
  uint32_t color;  // ARGB
  float u, v;
};
static_assert(sizeof(Vertex2D) == 24, "the 2D vertex is the device's 24-byte layout");

// i mod n taken in [0, n): the index helpers of the 2D layer never step
// before an array. 0 when n <= 0.
inline int PositiveMod(int i, int n) {
  if (n <= 0) return 0;
  const int r = i % n;
  return r < 0 ? r + n : r;
}

class C2DObject : public Entry2D {
 public:
  C2DObject();
  ~C2DObject() override = default;
  // Registered objects are known by address: the one copy is CopyFrom.
  C2DObject(const C2DObject&) = delete;
  C2DObject& operator=(const C2DObject&) = delete;

  // Position, texture, vertices, velocity, draw size, target 0; owns texture
  // and visible 1; registered 0; key 0; moving and blinking off; maximum step
  // 2.0, snap distance 0.2. The image size and the saved vertices stay.
  virtual void Clear();
  // Reads the image size (BMP, or DDS with an optional .siz beside it),
  // creates the texture and builds the full-size quad at the layout origin,
  // white, UV 0..1, saved. 1: done. 0: reported; the object keeps its old
  // texture and quad.
  virtual int LoadImageFile(const char* path);
  // 1 when drawn or skipped by blinking; 0 when the draw failed (reported).
  int Draw() override;
  // One frame of movement: the eased move, then the velocity. Returns 1.
  int Update() override;
  // Releases the texture when owned, then Clear.
  virtual void Release();
  void OnRegister(int code) override;
  // All four corners white with the alpha clamped to 0..255.
  virtual void SetAlpha(int alpha);

  // The texture creation alone; an owned texture it replaces is released.
  // 1: done. 0: reported, nothing changed.
  int LoadTexture(const char* path);
  // Corners 0 and 1 white with alpha `top`, 2 and 3 with `bottom` (clamped).
  void SetAlphaGradient(int top, int bottom);
  // Shares the other's texture (owning nothing); its registration is not
  // copied. Copies position, key, texture, vertices and the saved ones, image
  // size, visible, velocity, draw size, move, blink.
  void CopyFrom(const C2DObject& other);

  // ---- geometry (pixels) ----
  // Top-left corner at (x, y); the quad is rebuilt axis-aligned from its
  // current edge lengths (cuts and sizes survive, a rotation is lost, UVs
  // and colours stay). The move target goes there too.
  void SetPosition(float x, float y);
  void SetCenter(float x, float y);  // the draw-size box centred on (x, y)
  void SetZ(float key);              // read by the task manager at registration only
  void GetSize(float& width, float& height) const;  // the image size
  float GetTopWidth() const;
  float GetBottomWidth() const;
  float GetRightHeight() const;
  float GetLeftHeight() const;
  void SetCornerPosition(int i, float x, float y);  // layout units
  void MoveCorner(int i, float dx, float dy);       // UV kept: stretches
  void MoveCornerUV(int i, float dx, float dy);     // UV follows: cuts
  void ResetCorners();                              // the full-size quad at the position, full UVs
  void SaveVertices();
  void RestoreVertices();
  void SetSize(float width, float height);          // image size; the quad stretched, UVs kept
  void SetDrawSize(int width, int height);          // shows the top-left width x height pixels
  void CutTop(float n);                             // hides the top n pixels; n < 0: nothing
  void CutBottom(float n);                          // hides the bottom n pixels; n < 0: nothing
  void SetRotation(float radians);                  // about the draw-size box's centre, CCW positive

  // ---- movement ----
  void SetVelocity(float x, float y);               // pixels per frame
  void SetVelocityVec(const Vec3& v);               // pixels per frame
  void MoveToward(float x, float y);                // eased move to (x, y) pixels
  void EnableMoveToward(bool on);                   // off also zeroes the velocity
  void MoveTowardStep();                            // one step of the eased move

  // ---- blinking ----
  void SetBlink(bool on);                           // restarts the counter
  void SetBlinkPeriod(int frames);                  // 0 (or less): drawn as not blinking

  // The quad itself: texture through the cache, one fan of 2 triangles.
  int DrawQuad();
  // One fan of 2 triangles through the four corners on the device (which
  // the caller has checked is there); a failure is reported, 0.
  static int DrawFan(const Vertex2D (&quad)[4]);

  float position_x = 0.0f, position_y = 0.0f;  // layout units: the top-left corner
  plat::TextureId texture = 0;                 // 0: none
  Vertex2D vertices[4] = {};                   // 0 TL, 1 TR, 2 BR, 3 BL
  Vertex2D saved_vertices[4] = {};             // SaveVertices / RestoreVertices; Clear leaves it
  float image_width = 0.0f, image_height = 0.0f;  // pixels; Clear leaves them
  uint8_t owns_texture = 1;                    // Release releases the texture
  Vec3 velocity = {};                          // layout units per frame
  float draw_width = 0.0f, draw_height = 0.0f; // pixels: the part of the image shown
  Vec3 move_target = {};                       // layout units
  uint8_t moving = 0;                          // the eased move runs (never clears by itself)
  float max_step = 2.0f;                       // layout units per frame
  float snap_distance = 0.2f;                  // compared with a fifth of the distance
  uint8_t blinking = 0;
  int32_t blink_period = 0;                    // frames
  int32_t blink_counter = 0;                   // drawn frames since SetBlink
};
