/*
 * Reads SDL's live keyboard array and hands it to FillKeyState, which fills the game's KeyState
 * from it. That conversion relies on scan-code numbers written down without SDL's header, so the
 * bulk of the code is compile-time checks that such a number equals SDL's own constant. The checks
 * cost nothing at run time; a mismatch stops the build instead of letting one key silently report
 * another's state. The run-time path is one call to SDL and one to FillKeyState, with nothing kept
 * here between calls.
 */
#include "platform/sdl/sdl_key_table.h"

#include <SDL2/SDL.h>

#include "platform/input_tables.h"

namespace plat::sdl {
namespace {

// Turns a Scancode into a plain int so that it can be compared with SDL's enumerators, which
// convert to integers by themselves. It has to be constexpr, since static_assert accepts only
// constant expressions.
constexpr int S(Scancode s) { return static_cast<int>(s); }

// The key table names keys by SDL's numbers without SDL's header; these
// checks hold it to the header it is built against.
static_assert(S(Scancode::None) == SDL_SCANCODE_UNKNOWN);
// Scan codes name a key's place, not the character it types: SDL_SCANCODE_A is the key marked A on
// a US layout, and a French AZERTY keyboard types Q with it. The letters run without a gap from A
// = 4 to Z = 29.
static_assert(S(Scancode::A) == SDL_SCANCODE_A);
static_assert(S(Scancode::B) == SDL_SCANCODE_B);
static_assert(S(Scancode::C) == SDL_SCANCODE_C);
static_assert(S(Scancode::D) == SDL_SCANCODE_D);
static_assert(S(Scancode::E) == SDL_SCANCODE_E);
static_assert(S(Scancode::F) == SDL_SCANCODE_F);
static_assert(S(Scancode::G) == SDL_SCANCODE_G);
static_assert(S(Scancode::H) == SDL_SCANCODE_H);
static_assert(S(Scancode::I) == SDL_SCANCODE_I);
static_assert(S(Scancode::J) == SDL_SCANCODE_J);
static_assert(S(Scancode::K) == SDL_SCANCODE_K);
static_assert(S(Scancode::L) == SDL_SCANCODE_L);
static_assert(S(Scancode::M) == SDL_SCANCODE_M);
static_assert(S(Scancode::N) == SDL_SCANCODE_N);
static_assert(S(Scancode::O) == SDL_SCANCODE_O);
static_assert(S(Scancode::P) == SDL_SCANCODE_P);
static_assert(S(Scancode::Q) == SDL_SCANCODE_Q);
static_assert(S(Scancode::R) == SDL_SCANCODE_R);
static_assert(S(Scancode::S) == SDL_SCANCODE_S);
static_assert(S(Scancode::T) == SDL_SCANCODE_T);
static_assert(S(Scancode::U) == SDL_SCANCODE_U);
static_assert(S(Scancode::V) == SDL_SCANCODE_V);
static_assert(S(Scancode::W) == SDL_SCANCODE_W);
static_assert(S(Scancode::X) == SDL_SCANCODE_X);
static_assert(S(Scancode::Y) == SDL_SCANCODE_Y);
static_assert(S(Scancode::Z) == SDL_SCANCODE_Z);
// The digit row is numbered as it lies on the keyboard, 1 to 9 and then 0, so Num1 is 30 and Num0
// is 39. Computing a code as Num1 + digit - 1 would give 29, the Z key, for digit 0.
static_assert(S(Scancode::Num1) == SDL_SCANCODE_1);
static_assert(S(Scancode::Num2) == SDL_SCANCODE_2);
static_assert(S(Scancode::Num3) == SDL_SCANCODE_3);
static_assert(S(Scancode::Num4) == SDL_SCANCODE_4);
static_assert(S(Scancode::Num5) == SDL_SCANCODE_5);
static_assert(S(Scancode::Num6) == SDL_SCANCODE_6);
static_assert(S(Scancode::Num7) == SDL_SCANCODE_7);
static_assert(S(Scancode::Num8) == SDL_SCANCODE_8);
static_assert(S(Scancode::Num9) == SDL_SCANCODE_9);
static_assert(S(Scancode::Num0) == SDL_SCANCODE_0);
static_assert(S(Scancode::Return) == SDL_SCANCODE_RETURN);
static_assert(S(Scancode::Escape) == SDL_SCANCODE_ESCAPE);
static_assert(S(Scancode::Backspace) == SDL_SCANCODE_BACKSPACE);
static_assert(S(Scancode::Tab) == SDL_SCANCODE_TAB);
static_assert(S(Scancode::Space) == SDL_SCANCODE_SPACE);
static_assert(S(Scancode::Minus) == SDL_SCANCODE_MINUS);
static_assert(S(Scancode::Equals) == SDL_SCANCODE_EQUALS);
static_assert(S(Scancode::LeftBracket) == SDL_SCANCODE_LEFTBRACKET);
static_assert(S(Scancode::RightBracket) == SDL_SCANCODE_RIGHTBRACKET);
static_assert(S(Scancode::Backslash) == SDL_SCANCODE_BACKSLASH);
static_assert(S(Scancode::Semicolon) == SDL_SCANCODE_SEMICOLON);
static_assert(S(Scancode::Apostrophe) == SDL_SCANCODE_APOSTROPHE);
static_assert(S(Scancode::Grave) == SDL_SCANCODE_GRAVE);
static_assert(S(Scancode::Comma) == SDL_SCANCODE_COMMA);
static_assert(S(Scancode::Period) == SDL_SCANCODE_PERIOD);
static_assert(S(Scancode::Slash) == SDL_SCANCODE_SLASH);
static_assert(S(Scancode::CapsLock) == SDL_SCANCODE_CAPSLOCK);
// F1 to F12 are 58 to 69, but F13 starts anew at 104, so an offset from F1 does not reach F13 to
// F15 below.
static_assert(S(Scancode::F1) == SDL_SCANCODE_F1);
static_assert(S(Scancode::F2) == SDL_SCANCODE_F2);
static_assert(S(Scancode::F3) == SDL_SCANCODE_F3);
static_assert(S(Scancode::F4) == SDL_SCANCODE_F4);
static_assert(S(Scancode::F5) == SDL_SCANCODE_F5);
static_assert(S(Scancode::F6) == SDL_SCANCODE_F6);
static_assert(S(Scancode::F7) == SDL_SCANCODE_F7);
static_assert(S(Scancode::F8) == SDL_SCANCODE_F8);
static_assert(S(Scancode::F9) == SDL_SCANCODE_F9);
static_assert(S(Scancode::F10) == SDL_SCANCODE_F10);
static_assert(S(Scancode::F11) == SDL_SCANCODE_F11);
static_assert(S(Scancode::F12) == SDL_SCANCODE_F12);
static_assert(S(Scancode::PrintScreen) == SDL_SCANCODE_PRINTSCREEN);
static_assert(S(Scancode::ScrollLock) == SDL_SCANCODE_SCROLLLOCK);
static_assert(S(Scancode::Pause) == SDL_SCANCODE_PAUSE);
static_assert(S(Scancode::Insert) == SDL_SCANCODE_INSERT);
static_assert(S(Scancode::Home) == SDL_SCANCODE_HOME);
static_assert(S(Scancode::PageUp) == SDL_SCANCODE_PAGEUP);
static_assert(S(Scancode::Delete) == SDL_SCANCODE_DELETE);
static_assert(S(Scancode::End) == SDL_SCANCODE_END);
static_assert(S(Scancode::PageDown) == SDL_SCANCODE_PAGEDOWN);
static_assert(S(Scancode::Right) == SDL_SCANCODE_RIGHT);
static_assert(S(Scancode::Left) == SDL_SCANCODE_LEFT);
static_assert(S(Scancode::Down) == SDL_SCANCODE_DOWN);
static_assert(S(Scancode::Up) == SDL_SCANCODE_UP);
// Num Lock on PC keyboards and Clear on Mac ones share this one code.
static_assert(S(Scancode::NumLockClear) == SDL_SCANCODE_NUMLOCKCLEAR);
static_assert(S(Scancode::KpDivide) == SDL_SCANCODE_KP_DIVIDE);
static_assert(S(Scancode::KpMultiply) == SDL_SCANCODE_KP_MULTIPLY);
static_assert(S(Scancode::KpMinus) == SDL_SCANCODE_KP_MINUS);
static_assert(S(Scancode::KpPlus) == SDL_SCANCODE_KP_PLUS);
static_assert(S(Scancode::KpEnter) == SDL_SCANCODE_KP_ENTER);
// Keypad digits have codes of their own, 89 for Kp1 against 30 for Num1, so the two sets never
// share an entry in SDL's state array. Here too 0 comes after 9.
static_assert(S(Scancode::Kp1) == SDL_SCANCODE_KP_1);
static_assert(S(Scancode::Kp2) == SDL_SCANCODE_KP_2);
static_assert(S(Scancode::Kp3) == SDL_SCANCODE_KP_3);
static_assert(S(Scancode::Kp4) == SDL_SCANCODE_KP_4);
static_assert(S(Scancode::Kp5) == SDL_SCANCODE_KP_5);
static_assert(S(Scancode::Kp6) == SDL_SCANCODE_KP_6);
static_assert(S(Scancode::Kp7) == SDL_SCANCODE_KP_7);
static_assert(S(Scancode::Kp8) == SDL_SCANCODE_KP_8);
static_assert(S(Scancode::Kp9) == SDL_SCANCODE_KP_9);
static_assert(S(Scancode::Kp0) == SDL_SCANCODE_KP_0);
static_assert(S(Scancode::KpPeriod) == SDL_SCANCODE_KP_PERIOD);
// The extra key beside the left Shift on ISO keyboards, a different code from Backslash above.
static_assert(S(Scancode::NonUsBackslash) == SDL_SCANCODE_NONUSBACKSLASH);
static_assert(S(Scancode::Application) == SDL_SCANCODE_APPLICATION);
static_assert(S(Scancode::Power) == SDL_SCANCODE_POWER);
static_assert(S(Scancode::KpEquals) == SDL_SCANCODE_KP_EQUALS);
static_assert(S(Scancode::F13) == SDL_SCANCODE_F13);
static_assert(S(Scancode::F14) == SDL_SCANCODE_F14);
static_assert(S(Scancode::F15) == SDL_SCANCODE_F15);
// Mute (127) and AudioMute further down (262) are separate codes, so each needs its own check.
static_assert(S(Scancode::Mute) == SDL_SCANCODE_MUTE);
static_assert(S(Scancode::VolumeUp) == SDL_SCANCODE_VOLUMEUP);
static_assert(S(Scancode::VolumeDown) == SDL_SCANCODE_VOLUMEDOWN);
static_assert(S(Scancode::KpComma) == SDL_SCANCODE_KP_COMMA);
static_assert(S(Scancode::International1) == SDL_SCANCODE_INTERNATIONAL1);
static_assert(S(Scancode::International2) == SDL_SCANCODE_INTERNATIONAL2);
static_assert(S(Scancode::International3) == SDL_SCANCODE_INTERNATIONAL3);
static_assert(S(Scancode::International4) == SDL_SCANCODE_INTERNATIONAL4);
static_assert(S(Scancode::International5) == SDL_SCANCODE_INTERNATIONAL5);
// Modifiers are ordinary keys here, 224 to 231, with left and right apart. These are not the KMOD
// bits that SDL_GetModState returns.
static_assert(S(Scancode::LCtrl) == SDL_SCANCODE_LCTRL);
static_assert(S(Scancode::LShift) == SDL_SCANCODE_LSHIFT);
static_assert(S(Scancode::LAlt) == SDL_SCANCODE_LALT);
static_assert(S(Scancode::LGui) == SDL_SCANCODE_LGUI);
static_assert(S(Scancode::RCtrl) == SDL_SCANCODE_RCTRL);
static_assert(S(Scancode::RShift) == SDL_SCANCODE_RSHIFT);
static_assert(S(Scancode::RAlt) == SDL_SCANCODE_RALT);
static_assert(S(Scancode::RGui) == SDL_SCANCODE_RGUI);
// From here on the codes lie above 255 (AudioNext is 258), so a scan code does not fit in a byte.
static_assert(S(Scancode::AudioNext) == SDL_SCANCODE_AUDIONEXT);
static_assert(S(Scancode::AudioStop) == SDL_SCANCODE_AUDIOSTOP);
static_assert(S(Scancode::AudioPlay) == SDL_SCANCODE_AUDIOPLAY);
static_assert(S(Scancode::AudioMute) == SDL_SCANCODE_AUDIOMUTE);
static_assert(S(Scancode::MediaSelect) == SDL_SCANCODE_MEDIASELECT);
static_assert(S(Scancode::Mail) == SDL_SCANCODE_MAIL);
static_assert(S(Scancode::Calculator) == SDL_SCANCODE_CALCULATOR);
static_assert(S(Scancode::Computer) == SDL_SCANCODE_COMPUTER);
static_assert(S(Scancode::AcSearch) == SDL_SCANCODE_AC_SEARCH);
static_assert(S(Scancode::AcHome) == SDL_SCANCODE_AC_HOME);
static_assert(S(Scancode::AcBack) == SDL_SCANCODE_AC_BACK);
static_assert(S(Scancode::AcForward) == SDL_SCANCODE_AC_FORWARD);
static_assert(S(Scancode::AcStop) == SDL_SCANCODE_AC_STOP);
static_assert(S(Scancode::AcRefresh) == SDL_SCANCODE_AC_REFRESH);
static_assert(S(Scancode::AcBookmarks) == SDL_SCANCODE_AC_BOOKMARKS);
static_assert(S(Scancode::Sleep) == SDL_SCANCODE_SLEEP);

}  // namespace

// Does not pump events itself: two calls with no pump between them see the same keys, so the pump
// has to run first for fresh input.
void ReadSdlKeyboard(KeyState& out) {
  int count = 0;
  // The array belongs to SDL and must not be freed. It is indexed by scan code, 1 for held and 0
  // for up: state[4] is the A key.
  const Uint8* state = SDL_GetKeyboardState(&count);
  // The length goes along because the bare pointer does not carry it.
  FillKeyState(state, count, out);
}

}  // namespace plat::sdl
