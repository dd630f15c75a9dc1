#pragma once
// Keyboard, game controller and mouse, in place of DirectInput 8 and
// GetKeyState. The backend samples every device once per frame (BeginFrame);
// the reads then hand out that sample. Main thread only.
#include <cstdint>

#include "platform/status.h"

namespace plat {

enum class Device : uint8_t { Keyboard, Pad, Mouse };

// Ok: `out` holds this frame's state. Lost: the device lost its acquisition
// (focus loss, or the mouse opened without mouse_on); `out` is untouched until
// Reacquire succeeds. Gone: the pad was unplugged (once); HasPad() is false
// afterwards. Error: any other failed read (the scripted backend only); the
// game reports it.
enum class ReadResult : uint8_t { Ok, Lost, Gone, Error };

// Index = the key code stored in game.ini (DirectInput numbering: PC set-1 scan
// codes, extended keys + 0x80); 0x80 = down.
struct KeyState {
  uint8_t key[256] = {};
};

// Axes -1000..1000 (0 = centre); 0x80 = button down.
struct PadState {
  int32_t x = 0, y = 0;
  uint8_t button[32] = {};
};

// Deltas since the last frame (mickeys; 120 per wheel notch, positive away from
// the user); buttons 0 left, 1 right, 2 middle, 3 the first side button; 0x80 = down.
struct MouseState {
  int32_t dx = 0, dy = 0, wheel = 0;
  uint8_t button[4] = {};
};

class Input {
 public:
  virtual ~Input() = default;
  // Opens keyboard and mouse (the mouse is acquired only with mouse_on) and the
  // first pad attached, if any; no pad is no failure. A pad unplugged later
  // reads Gone once; one plugged in while none is open becomes the pad.
  virtual Status Open(bool mouse_on) = 0;
  virtual void Close() = 0;  // releases the pad and the mouse grab; reads are Lost until Open
  // Once per frame before the reads: samples this frame's state of every device.
  virtual void BeginFrame() = 0;
  virtual bool HasPad() const = 0;  // a pad is open (or its Gone is still to be read)
  virtual ReadResult ReadKeys(KeyState& out) = 0;     // Lost (out untouched) after a focus loss until Reacquire
  virtual ReadResult ReadPad(PadState& out) = 0;      // Gone once after the pad was removed
  virtual ReadResult ReadMouse(MouseState& out) = 0;  // always Lost when opened without mouse_on
  // Clears Lost when the window has the focus (the mouse only with mouse_on);
  // motion and wheel gathered while the mouse was lost are discarded.
  virtual void Reacquire(Device d) = 0;
  // Either Ctrl key down now (GetKeyState(VK_CONTROL) < 0).
  virtual bool CtrlHeld() const = 0;
};

}  // namespace plat
