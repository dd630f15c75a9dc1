#pragma once
// Pure tables and conversions of the real input backend, kept free of SDL so
// that they are checked without a display: the key codes stored in game.ini
// (DirectInput numbering: PC set-1 scan codes, extended keys + 0x80) and the
// physical key each one reads, and the pad axis scale.
#include <cstdint>
#include <span>

#include "platform/input.h"

namespace plat {

// Physical keys by SDL's scan code numbers (the USB HID keyboard usages, and
// SDL's own numbers from 257 for media and application keys). The SDL backend
// checks every value against SDL's header when it is compiled.
enum class Scancode : uint16_t {
  None = 0,
  A = 4, B = 5, C = 6, D = 7, E = 8, F = 9, G = 10, H = 11, I = 12, J = 13, K = 14, L = 15, M = 16,
  N = 17, O = 18, P = 19, Q = 20, R = 21, S = 22, T = 23, U = 24, V = 25, W = 26, X = 27, Y = 28, Z = 29,
  Num1 = 30, Num2 = 31, Num3 = 32, Num4 = 33, Num5 = 34, Num6 = 35, Num7 = 36, Num8 = 37, Num9 = 38, Num0 = 39,
  Return = 40, Escape = 41, Backspace = 42, Tab = 43, Space = 44, Minus = 45, Equals = 46,
  LeftBracket = 47, RightBracket = 48, Backslash = 49, Semicolon = 51, Apostrophe = 52, Grave = 53,
  Comma = 54, Period = 55, Slash = 56, CapsLock = 57,
  F1 = 58, F2 = 59, F3 = 60, F4 = 61, F5 = 62, F6 = 63, F7 = 64, F8 = 65, F9 = 66, F10 = 67, F11 = 68, F12 = 69,
  PrintScreen = 70, ScrollLock = 71, Pause = 72, Insert = 73, Home = 74, PageUp = 75, Delete = 76, End = 77,
  PageDown = 78, Right = 79, Left = 80, Down = 81, Up = 82, NumLockClear = 83,
  KpDivide = 84, KpMultiply = 85, KpMinus = 86, KpPlus = 87, KpEnter = 88,
  Kp1 = 89, Kp2 = 90, Kp3 = 91, Kp4 = 92, Kp5 = 93, Kp6 = 94, Kp7 = 95, Kp8 = 96, Kp9 = 97, Kp0 = 98,
  KpPeriod = 99, NonUsBackslash = 100, Application = 101, Power = 102, KpEquals = 103,
  F13 = 104, F14 = 105, F15 = 106,
  Mute = 127, VolumeUp = 128, VolumeDown = 129, KpComma = 133,
  International1 = 135, International2 = 136, International3 = 137, International4 = 138, International5 = 139,
  LCtrl = 224, LShift = 225, LAlt = 226, LGui = 227, RCtrl = 228, RShift = 229, RAlt = 230, RGui = 231,
  AudioNext = 258, AudioStop = 260, AudioPlay = 261, AudioMute = 262, MediaSelect = 263, Mail = 265,
  Calculator = 266, Computer = 267, AcSearch = 268, AcHome = 269, AcBack = 270, AcForward = 271,
  AcStop = 272, AcRefresh = 273, AcBookmarks = 274, Sleep = 282,
};

// One row of the key table: while `scancode` is down, key[code] is 0x80.
struct KeyCodeRow {
  uint8_t code;
  Scancode scancode;
};

// Every row, in code order. Four codes of Japanese keyboards share a key with
// another code (144 with 13, 145 with 26, 146 with 40, 148 with 41): both are
// set while that key is down.
std::span<const KeyCodeRow> KeyCodeRows();

// The key a stored code reads; None for codes without a key and for values
// outside 0..255.
Scancode ScancodeOfKeyCode(int32_t code);

// Fills out.key[] from a scan-code state array (nonzero = down, as
// SDL_GetKeyboardState gives it, `count` entries). Codes without a key, and
// keys beyond `count`, stay 0.
void FillKeyState(const uint8_t* scan_state, int count, KeyState& out);

// A raw pad axis (-32768..32767) on the -1000..1000 scale: v * 1000 / 32767,
// truncated toward zero, clamped.
int32_t ScalePadAxis(int32_t raw);

}  // namespace plat
