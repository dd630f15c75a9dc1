#pragma once
// What the task manager sees of the heads-up display: the game layer's panel
// implements it, and the task manager updates it in full play and draws it
// between the 2D objects with keys up to 200.0 and those above.
class HudEntry {
 public:
  virtual ~HudEntry() = default;

  // One frame of the display. 0 aborts the task manager's update.
  virtual int Update() = 0;
  // Draws the display. 0 aborts the frame's drawing.
  virtual int Draw() = 0;
};
