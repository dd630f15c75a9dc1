#include "platform/sdl/sdl_input.h"

#include <SDL2/SDL.h>

#include <limits>

#include "platform/input_tables.h"
#include "platform/last_error.h"
#include "platform/sdl/sdl_key_table.h"

namespace plat::sdl {

SdlInput::SdlInput() { Clear(); }

SdlInput::~SdlInput() { Release(); }

void SdlInput::Clear() {
  window_ = nullptr;
  open_ = false;
  mouse_on_ = false;
  joystick_subsystem_ = false;
  relative_mode_ = false;
  lost_.fill(false);
  pad_ = nullptr;
  pad_id_ = -1;
  pad_gone_ = false;
  pad_wanted_ = false;
  wheel_sum_ = 0;
  keys_ = KeyState{};
  pad_state_ = PadState{};
  mouse_ = MouseState{};
}

void SdlInput::Release() {
  Close();
  Clear();
}

Status SdlInput::Open(bool mouse_on) {
  if (open_) Close();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    SetLastErrorText("the window (SDL video) is not open");
    return Status::InvalidCall;
  }
  open_ = true;
  mouse_on_ = mouse_on;
  lost_.fill(false);
  // Without a joystick subsystem there is simply no pad.
  joystick_subsystem_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  if (joystick_subsystem_) OpenFirstPad();
  DiscardMouseMotion();  // what moved before the game started is not a frame's motion
  return Status::Ok;
}

void SdlInput::Close() {
  ClosePad();
  if (joystick_subsystem_) {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joystick_subsystem_ = false;
  }
  if (relative_mode_) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetRelativeMouseMode(SDL_FALSE);
    relative_mode_ = false;
  }
  open_ = false;
  mouse_on_ = false;
  lost_.fill(false);
  pad_gone_ = false;
  pad_wanted_ = false;
  wheel_sum_ = 0;
  keys_ = KeyState{};
  pad_state_ = PadState{};
  mouse_ = MouseState{};
}

bool SdlInput::HasFocus() const {
  if (window_ == nullptr || window_->Handle() == nullptr) return true;
  return SDL_GetKeyboardFocus() == window_->Handle();
}

// ---- pad -------------------------------------------------------------------

void SdlInput::OpenFirstPad() {
  pad_wanted_ = false;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (j == nullptr) continue;
    pad_ = j;
    pad_id_ = SDL_JoystickInstanceID(j);
    pad_state_ = PadState{};
    return;
  }
}

void SdlInput::ClosePad() {
  // After SDL_Quit the joystick subsystem has already closed and freed it.
  if (pad_ != nullptr && SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_JoystickClose(pad_);
  pad_ = nullptr;
  pad_id_ = -1;
  pad_state_ = PadState{};
}

void SdlInput::SamplePad() {
  PadState s;
  const int axes = SDL_JoystickNumAxes(pad_);
  if (axes > 0) s.x = ScalePadAxis(SDL_JoystickGetAxis(pad_, 0));
  if (axes > 1) s.y = ScalePadAxis(SDL_JoystickGetAxis(pad_, 1));
  const int buttons = SDL_JoystickNumButtons(pad_);
  for (int n = 0; n < 32 && n < buttons; ++n) {
    s.button[n] = SDL_JoystickGetButton(pad_, n) ? 0x80 : 0x00;
  }
  pad_state_ = s;
}

void SdlInput::OnJoystickAdded(int /*device_index*/) {
  // Only one pad is ever open; a device added meanwhile waits until that one
  // is gone. SDL's device indexes move as devices come and go, so the next
  // frame takes the first device that opens.
  if (open_ && joystick_subsystem_ && pad_ == nullptr) pad_wanted_ = true;
}

void SdlInput::OnJoystickRemoved(int instance_id) {
  if (pad_ == nullptr || instance_id != pad_id_) return;
  ClosePad();
  pad_gone_ = true;
}

// ---- mouse -----------------------------------------------------------------

void SdlInput::DiscardMouseMotion() {
  SDL_GetRelativeMouseState(nullptr, nullptr);  // resets SDL's sum
  wheel_sum_ = 0;
  mouse_.dx = mouse_.dy = mouse_.wheel = 0;
}

void SdlInput::SampleMouse() {
  int dx = 0, dy = 0;
  SDL_GetRelativeMouseState(&dx, &dy);
  mouse_.dx = dx;
  mouse_.dy = dy;
  mouse_.wheel = static_cast<int32_t>(wheel_sum_);
  wheel_sum_ = 0;
  const Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  mouse_.button[0] = (b & SDL_BUTTON_LMASK) ? 0x80 : 0x00;
  mouse_.button[1] = (b & SDL_BUTTON_RMASK) ? 0x80 : 0x00;
  mouse_.button[2] = (b & SDL_BUTTON_MMASK) ? 0x80 : 0x00;
  mouse_.button[3] = (b & SDL_BUTTON_X1MASK) ? 0x80 : 0x00;
}

void SdlInput::OnWheel(int notches_x120) {
  // Saturated: a flood of events cannot overflow the frame's sum.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  wheel_sum_ += notches_x120;
  if (wheel_sum_ > kMax) wheel_sum_ = kMax;
  if (wheel_sum_ < kMin) wheel_sum_ = kMin;
}

// ---- frame and reads ---------------------------------------------------------

void SdlInput::BeginFrame() {
  if (!open_) return;
  if (pad_ == nullptr && !pad_gone_ && pad_wanted_) OpenFirstPad();
  ReadSdlKeyboard(keys_);
  SampleMouse();
  if (pad_ != nullptr) SamplePad();
  // In full screen the mouse is held in relative mode, so motion goes on at
  // the screen's edge; a window never grabs it.
  if (mouse_on_ && !relative_mode_ && window_ != nullptr && window_->Fullscreen() && HasFocus()) {
    relative_mode_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  }
}

bool SdlInput::HasPad() const { return open_ && (pad_ != nullptr || pad_gone_); }

ReadResult SdlInput::ReadKeys(KeyState& out) {
  if (!open_ || lost_[Index(Device::Keyboard)]) return ReadResult::Lost;
  out = keys_;
  return ReadResult::Ok;
}

ReadResult SdlInput::ReadPad(PadState& out) {
  if (!open_) return ReadResult::Lost;
  if (pad_gone_ || pad_ == nullptr) {
    if (pad_gone_) {
      pad_gone_ = false;
      pad_wanted_ = true;  // another attached device becomes the pad next frame
    }
    return ReadResult::Gone;
  }
  if (lost_[Index(Device::Pad)]) return ReadResult::Lost;
  out = pad_state_;
  return ReadResult::Ok;
}

ReadResult SdlInput::ReadMouse(MouseState& out) {
  if (!open_ || !mouse_on_ || lost_[Index(Device::Mouse)]) return ReadResult::Lost;
  out = mouse_;
  return ReadResult::Ok;
}

void SdlInput::Reacquire(Device d) {
  if (!open_ || !HasFocus()) return;
  if (d == Device::Mouse && !mouse_on_) return;  // never acquired without MOUSE_ON
  const std::size_t i = Index(d);
  if (!lost_[i]) return;
  lost_[i] = false;
  if (d == Device::Mouse) DiscardMouseMotion();
}

void SdlInput::OnFocusLost() { lost_.fill(true); }

bool SdlInput::CtrlHeld() const { return (SDL_GetModState() & KMOD_CTRL) != 0; }

}  // namespace plat::sdl
