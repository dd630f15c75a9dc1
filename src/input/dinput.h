#pragma once
// The program's one input object: keyboard, game controller and mouse, read
// once per frame. Keyboard and controller fold into three 12-bit button masks
// (held, pressed this frame, released this frame; bits in input/input_bits.h);
// the mouse gives its deltas and its own masks for the stage's camera.
// Main thread only.
#include <cstdint>

#include "input/input_bits.h"
#include "platform/input.h"

class DInput {
 public:
  DInput();
  // Resets everything: no devices, the default key codes and pad buttons,
  // masks and mouse values zero.
  virtual void Clear();
  virtual ~DInput() = default;

  DInput(const DInput&) = delete;
  DInput& operator=(const DInput&) = delete;

  // Opens keyboard, mouse (acquired only with MOUSE_ON) and the first pad, if
  // any, then reads the key configuration. 1: done. 0: the input could not be
  // opened; the reason has been reported. Reads g_settings.mouse_on.
  int Create();
  // Closes the devices, then Clear.
  void Release();

  // Samples this frame and reads keyboard, controller and mouse in that order,
  // stopping at the first read that fails. A device that was not read
  // successfully this frame keeps its held mask and gets no pressed or
  // released bits; the mouse then also reports no movement. 1 when all three
  // were read (never with MOUSE_ON clear).
  int Update();

  // Keyboard OR controller masks of this frame; each output may be null.
  void GetButtons(uint16_t* held, uint16_t* pressed, uint16_t* released) const;
  // The mouse values of this frame; each output may be null.
  void GetMouse(int32_t* x, int32_t* y, int32_t* wheel, uint16_t* held, uint16_t* pressed,
                uint16_t* released) const;

  // [KEYBOARD] UP, DOWN, RIGHT, LEFT, BUTTON_A..F and [JOYSTICK] BUTTON_A..F of
  // game.ini, with the defaults. G and H keep their fixed bindings. Returns 1.
  int LoadKeyConfig();

  // One device each: 1 when read (without a pad, or with the pad unplugged
  // just now, ReadJoystick returns 1); 0 when lost (re-acquired, no message)
  // or failed (reported).
  int ReadKeyboard();
  int ReadJoystick();
  int ReadMouse();

  // The platform's input while open; null before Create and after Release.
  plat::Input* input;
  bool mouse_on;                 // MOUSE_ON at Create: the mouse is acquired and read
  // keyboard masks
  uint16_t key_held;
  uint16_t key_pressed;
  uint16_t key_released;
  // controller masks
  uint16_t pad_held;
  uint16_t pad_pressed;
  uint16_t pad_released;
  // mouse: this frame's movement (mickeys), wheel (120 per notch) and masks
  int32_t mouse_x;
  int32_t mouse_y;
  int32_t mouse_wheel;
  uint16_t mouse_held;
  uint16_t mouse_pressed;
  uint16_t mouse_released;
  // key code of each mask bit (up, down, left, right, A..H); game.ini numbering
  int32_t key_codes[kInputBitCount];
  // controller button number of each button bit (A..H)
  int32_t pad_buttons[8];

 private:
  void ClearMouseFrame();  // no movement and no mouse edges this frame; held stays
};

// The one input object, constructed before main (its constructor touches no
// platform).
extern DInput g_input;

