#pragma once
// What the task manager sees of a 2D screen object: the 2D layer above the
// engine derives its screen objects from this, so the task manager can keep
// them in its sorted arrays and update and draw them without knowing them.
#include <cstdint>

class Entry2D {
 public:
  virtual ~Entry2D() = default;

  // One frame of behaviour. 0 aborts the task manager's update (the object
  // has reported why).
  virtual int Update() = 0;
  // Draws the object. 0 aborts the frame's drawing.
  virtual int Draw() = 0;
  // Called once when the task manager registers the object (with 0).
  virtual void OnRegister(int code) = 0;

  uint8_t visible = 1;     // drawn and updated only while set
  uint8_t registered = 0;  // set by the task manager while the object is in one of its arrays
  float draw_key = 0.0f;   // draw order, ascending; read only when registered; above 200.0: over the HUD
};
