#pragma once
// Keyboard, mouse and one game controller on SDL2. The window's event pump
// hands this layer the wheel, the focus loss and the joystick device events
// (SdlEventSink); the state itself is sampled once per frame in BeginFrame.
// The controller is read through SDL's raw joystick API, so the button
// numbers in game.ini are the device's own. Main thread only.
#include <array>
#include <cstdint>

#include "platform/input.h"
#include "platform/sdl/sdl_window.h"

struct _SDL_Joystick;

namespace plat::sdl {

class SdlInput final : public Input, public SdlEventSink {
 public:
  SdlInput();
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  void Clear();    // everything reset, the window link too
  void Release();  // Close, then Clear

  // The window whose focus re-acquires the devices and whose full-screen mode
  // grabs the mouse; null: no window (every re-acquisition succeeds).
  void SetWindow(const SdlWindow* window) { window_ = window; }

  // INVALID_CALL when SDL's video subsystem is not up (keyboard and mouse
  // come with it). A joystick subsystem that cannot start means no pad.
  Status Open(bool mouse_on) override;
  void Close() override;
  void BeginFrame() override;
  bool HasPad() const override;
  ReadResult ReadKeys(KeyState& out) override;
  ReadResult ReadPad(PadState& out) override;
  ReadResult ReadMouse(MouseState& out) override;
  void Reacquire(Device d) override;
  bool CtrlHeld() const override;

  void OnWheel(int notches_x120) override;
  void OnFocusLost() override;
  void OnJoystickAdded(int device_index) override;
  void OnJoystickRemoved(int instance_id) override;

 private:
  static std::size_t Index(Device d) { return static_cast<std::size_t>(d); }
  bool HasFocus() const;
  void OpenFirstPad();
  void ClosePad();
  void SamplePad();
  void SampleMouse();
  void DiscardMouseMotion();

  const SdlWindow* window_;
  bool open_;
  bool mouse_on_;
  bool joystick_subsystem_;  // this object holds a reference on SDL's joystick subsystem
  bool relative_mode_;       // this object turned relative mouse mode on
  std::array<bool, 3> lost_; // per Device: focus was lost and not re-acquired yet
  _SDL_Joystick* pad_;
  int32_t pad_id_;           // instance id of pad_
  bool pad_gone_;            // the open pad was unplugged; Gone is still to be read
  bool pad_wanted_;          // no pad open and a device may be there: look at the next BeginFrame
  int64_t wheel_sum_;        // wheel gathered by the pump since the last frame (x 120)
  KeyState keys_;
  PadState pad_state_;
  MouseState mouse_;
};

}  // namespace plat::sdl
