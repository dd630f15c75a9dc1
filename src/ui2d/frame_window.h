#pragma once
// A rectangular window drawn from 2D images: four thin frame bars around an
// inner fill, in a normal and a red colour set, carrying child 2D objects at
// fixed offsets from its top-left corner and gliding to a target position.
// Its images are registered with the task manager by Show; the owner calls
// Update once per frame. Pixels of the layout, y up. Main thread only.
#include <cstdint>

#include "engine/vector3.h"
#include "ui2d/c2d_object.h"

class FrameWindow {
 public:
  static constexpr float kBarKey = 250.0f;    // over the heads-up display
  static constexpr float kFillKey = 249.0f;
  static constexpr float kChildKey = 251.0f;

  struct ChildOffset {
    float dx, dy;  // pixels rightward and downward from the window's top-left
  };

  FrameWindow();
  virtual ~FrameWindow();  // frees the child tables
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // No tables, sizes and positions 0, maximum step 15, snap 0.1, flags off.
  virtual void Clear();
  // The ten images (per set one bar loaded and copied three times, and the
  // fill) and child tables for `children` children. 0 at the first failure.
  int Load(int children);
  void Release();  // the images and tables; the children are the caller's
  // Bars w x 2 and 2 x h, fills (w - 4) x (h - 4), then Layout.
  void SetSize(float w, float h);
  // Appends the child (key 251); beyond the capacity it is ignored.
  void AddChild(C2DObject* object, float dx, float dy);
  void SetChildOffset(int i, float dx, float dy);  // ignored for a child that is not there
  void ClearChildren();                            // count 0; the tables stay
  void Show();  // registers bars, fills and children
  void Hide();  // removes those that are registered
  void SetPosition(float x, float y);  // at once, no glide
  void GlideTo(float x, float y);
  // The glide step when gliding, the velocity, then Layout.
  void Update();
  // Toward the target at 15 px per frame from afar, slowing linearly to
  // rest about half a pixel short; snaps (and stops gliding) only when it
  // starts within half a pixel.
  void GlideStep();
  // Places everything once every child is attached; the inactive colour
  // set is parked off the screen at (-100, -100).
  void Layout();

  C2DObject bars[4];       // normal set: top, bottom, right, left
  C2DObject red_bars[4];   // red set, same order
  C2DObject fill, red_fill;
  C2DObject** children = nullptr;      // the caller's objects
  ChildOffset* child_offsets = nullptr;
  int child_capacity = 0, child_count = 0;
  float width = 0.0f, height = 0.0f;
  float x = 0.0f, y = 0.0f;            // top-left corner
  float target_x = 0.0f, target_y = 0.0f;
  float max_step = 15.0f;              // pixels per frame
  float snap_distance = 0.1f;          // compared with a fifth of the distance
  Vec3 velocity = {};                  // pixels per frame
  uint8_t gliding = 0, shown = 0;
  uint8_t red = 0;                     // set by the owner; the next layout shows the red set

 private:
  void FreeTables();
  // Bars, red bars, both fills, then the children: what Show registers and
  // Hide removes, in that order.
  void ForEachImage(void (*visit)(C2DObject&));
};
