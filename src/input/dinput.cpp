#include "input/dinput.h"

#include "engine/error_report.h"
#include "engine/settings.h"
#include "platform/platform.h"

DInput g_input;

namespace {

constexpr int32_t kDefaultKeyCodes[kInputBitCount] = {200, 208, 203, 205, 44, 45, 46, 47, 30, 31, 32, 33};
constexpr int kDirectionCount = 4;  // mask bits 0..3; the buttons follow
constexpr int kButtonCount = 8;
constexpr int kButtonD = 3;  // index of BUTTON_D among the buttons
constexpr int kButtonE = 4;

constexpr uint16_t Bit(int i) { return static_cast<uint16_t>(1u << i); }

bool Down(uint8_t state) { return (state & 0x80) != 0; }

uint16_t KeyboardMask(const plat::KeyState& keys, const int32_t (&codes)[kInputBitCount]) {
  uint16_t mask = 0;
  for (int i = 0; i < kInputBitCount; ++i) {
    const int32_t code = codes[i];
    if (code >= 0 && code <= 255 && Down(keys.key[code])) mask |= Bit(i);
  }
  return mask;
}

// Strict thresholds: -500 and 500 are no direction.
uint16_t PadMask(const plat::PadState& pad, const int32_t (&buttons)[kButtonCount]) {
  uint16_t mask = 0;
  if (pad.y < -500) mask |= INPUT_UP;
  if (pad.y > 500) mask |= INPUT_DOWN;
  if (pad.x < -500) mask |= INPUT_LEFT;
  if (pad.x > 500) mask |= INPUT_RIGHT;
  for (int i = 0; i < kButtonCount; ++i) {
    const int32_t n = buttons[i];
    if (n >= 0 && n < 32 && Down(pad.button[n])) mask |= Bit(kDirectionCount + i);
  }
  return mask;
}

bool MouseButtonDown(const plat::MouseState& mouse, int32_t index) {
  return index >= 0 && index < 4 && Down(mouse.button[index]);
}

// 0x10 button 0, 0x20 button 1; 0x40 and 0x80 take the buttons whose indexes
// are the pad's BUTTON_D and BUTTON_E numbers (by default button 3 and none).
uint16_t MouseMask(const plat::MouseState& mouse, const int32_t (&pad_buttons)[kButtonCount]) {
  uint16_t mask = 0;
  if (MouseButtonDown(mouse, 0)) mask |= 0x10;
  if (MouseButtonDown(mouse, 1)) mask |= 0x20;
  if (MouseButtonDown(mouse, pad_buttons[kButtonD])) mask |= 0x40;
  if (MouseButtonDown(mouse, pad_buttons[kButtonE])) mask |= 0x80;
  return mask;
}

// The edges of a new state: pressed went down, released went up.
void Advance(uint16_t now, uint16_t& held, uint16_t& pressed, uint16_t& released) {
  pressed = static_cast<uint16_t>(now & ~held);
  released = static_cast<uint16_t>(held & ~now);
  held = now;
}

}  // namespace

DInput::DInput() { Clear(); }

void DInput::Clear() {
  input = nullptr;
  mouse_on = false;
  key_held = key_pressed = key_released = 0;
  pad_held = pad_pressed = pad_released = 0;
  mouse_x = mouse_y = mouse_wheel = 0;
  mouse_held = mouse_pressed = mouse_released = 0;
  for (int i = 0; i < kInputBitCount; ++i) key_codes[i] = kDefaultKeyCodes[i];
  for (int i = 0; i < kButtonCount; ++i) pad_buttons[i] = i;
}

int DInput::Create() {
  if (input != nullptr) Release();  // a second Create starts over
  plat::Input* in = plat::Installed().input;
  const bool with_mouse = g_settings.mouse_on != 0;
  // Keyboard and mouse (the mouse acquired only with MOUSE_ON) and the first
  // pad the backend finds; no pad is no failure and shows nothing.
  const plat::Status s = in != nullptr ? in->Open(with_mouse) : plat::Status::Unsupported;
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "DirectInput8オブジェクトの作成に失敗");
    return 0;
  }
  input = in;
  mouse_on = with_mouse;
  LoadKeyConfig();
  return 1;
}

void DInput::Release() {
  if (input != nullptr) input->Close();
  Clear();
}

int DInput::LoadKeyConfig() {
  const KeyConfig k = ReadKeyConfig();
  // game.ini lists RIGHT before LEFT; the masks have left (0x004) before right.
  key_codes[0] = k.up;
  key_codes[1] = k.down;
  key_codes[2] = k.left;
  key_codes[3] = k.right;
  for (int i = 0; i < 6; ++i) {
    key_codes[kDirectionCount + i] = k.key_button[i];
    pad_buttons[i] = k.pad_button[i];
  }
  // G and H are fixed: D and F on the keyboard, buttons 6 and 7.
  key_codes[10] = kDefaultKeyCodes[10];
  key_codes[11] = kDefaultKeyCodes[11];
  pad_buttons[6] = 6;
  pad_buttons[7] = 7;
  return 1;
}

int DInput::Update() {
  if (input == nullptr) return 0;
  input->BeginFrame();
  // A device not read this frame keeps its held bits but fires no edge a
  // second time, and the mouse reports no movement.
  if (!ReadKeyboard()) {
    pad_pressed = pad_released = 0;
    ClearMouseFrame();
    return 0;
  }
  if (!ReadJoystick()) {
    ClearMouseFrame();
    return 0;
  }
  return ReadMouse();
}

void DInput::ClearMouseFrame() {
  mouse_x = mouse_y = mouse_wheel = 0;
  mouse_pressed = mouse_released = 0;
}

int DInput::ReadKeyboard() {
  plat::KeyState state;
  switch (input->ReadKeys(state)) {
    case plat::ReadResult::Ok:
      Advance(KeyboardMask(state, key_codes), key_held, key_pressed, key_released);
      return 1;
    case plat::ReadResult::Lost:
    case plat::ReadResult::Gone:
      input->Reacquire(plat::Device::Keyboard);
      key_pressed = key_released = 0;
      return 0;
    case plat::ReadResult::Error:
      break;
  }
  key_pressed = key_released = 0;
  ShowErrorHr(plat::Status::Failed, "キーボードの状態の取得に失敗");
  return 0;
}

int DInput::ReadJoystick() {
  if (!input->HasPad()) {
    // No controller: nothing held, and the release of a pad unplugged last
    // frame is not repeated.
    pad_held = pad_pressed = pad_released = 0;
    return 1;
  }
  plat::PadState state;
  switch (input->ReadPad(state)) {
    case plat::ReadResult::Ok:
      Advance(PadMask(state, pad_buttons), pad_held, pad_pressed, pad_released);
      return 1;
    case plat::ReadResult::Lost:
      input->Reacquire(plat::Device::Pad);
      pad_pressed = pad_released = 0;
      return 0;
    case plat::ReadResult::Gone:
      // Unplugged: whatever it held is released once; from now on there is
      // no controller, and the mouse is still read this frame.
      pad_released = pad_held;
      pad_held = 0;
      pad_pressed = 0;
      return 1;
    case plat::ReadResult::Error:
      break;
  }
  pad_pressed = pad_released = 0;
  ShowErrorHr(plat::Status::Failed, "ジョイスティックの状態の取得に失敗");
  return 0;
}

int DInput::ReadMouse() {
  plat::MouseState state;
  const plat::ReadResult r = input->ReadMouse(state);
  if (r == plat::ReadResult::Ok) {
    mouse_x = state.dx;
    mouse_y = state.dy;
    mouse_wheel = state.wheel;
    Advance(MouseMask(state, pad_buttons), mouse_held, mouse_pressed, mouse_released);
    return 1;
  }
  // Not read: no movement and no edges this frame; held stays.
  ClearMouseFrame();
  if (r == plat::ReadResult::Error) {
    ShowErrorHr(plat::Status::Failed, "マウスの状態の取得に失敗");
    return 0;
  }
  if (mouse_on) input->Reacquire(plat::Device::Mouse);
  return 0;
}

void DInput::GetButtons(uint16_t* held, uint16_t* pressed, uint16_t* released) const {
  if (held) *held = static_cast<uint16_t>(key_held | pad_held);
  if (pressed) *pressed = static_cast<uint16_t>(key_pressed | pad_pressed);
  if (released) *released = static_cast<uint16_t>(key_released | pad_released);
}

void DInput::GetMouse(int32_t* x, int32_t* y, int32_t* wheel, uint16_t* held, uint16_t* pressed,
                      uint16_t* released) const {
  if (x) *x = mouse_x;
  if (y) *y = mouse_y;
  if (wheel) *wheel = mouse_wheel;
  if (held) *held = mouse_held;
  if (pressed) *pressed = mouse_pressed;
  if (released) *released = mouse_released;
}
