/*
 * Translates stored key codes and raw pad axis values into the values the game reads. The row
 * table is the one source for keys: a 256-entry array indexed by code is expanded from it on first
 * use, and both the single-code query and the whole-keyboard fill read that array. The fill walks
 * codes rather than physical keys, so two codes that share a key are both set from the same state
 * entry. Axis scaling stands apart and uses none of this.
 */
#include "platform/input_tables.h"

#include <array>

namespace plat {
namespace {

using S = Scancode;

// Stored key code -> physical key. Codes not listed read as never down.
constexpr KeyCodeRow kRows[] = {
    {1, S::Escape},
    {2, S::Num1}, {3, S::Num2}, {4, S::Num3}, {5, S::Num4}, {6, S::Num5},
    {7, S::Num6}, {8, S::Num7}, {9, S::Num8}, {10, S::Num9}, {11, S::Num0},
    {12, S::Minus}, {13, S::Equals}, {14, S::Backspace}, {15, S::Tab},
    {16, S::Q}, {17, S::W}, {18, S::E}, {19, S::R}, {20, S::T},
    {21, S::Y}, {22, S::U}, {23, S::I}, {24, S::O}, {25, S::P},
    {26, S::LeftBracket}, {27, S::RightBracket}, {28, S::Return}, {29, S::LCtrl},
    {30, S::A}, {31, S::S}, {32, S::D}, {33, S::F}, {34, S::G},
    {35, S::H}, {36, S::J}, {37, S::K}, {38, S::L},
    {39, S::Semicolon}, {40, S::Apostrophe}, {41, S::Grave}, {42, S::LShift}, {43, S::Backslash},
    {44, S::Z}, {45, S::X}, {46, S::C}, {47, S::V}, {48, S::B}, {49, S::N}, {50, S::M},
    {51, S::Comma}, {52, S::Period}, {53, S::Slash}, {54, S::RShift}, {55, S::KpMultiply},
    {56, S::LAlt}, {57, S::Space}, {58, S::CapsLock},
    {59, S::F1}, {60, S::F2}, {61, S::F3}, {62, S::F4}, {63, S::F5},
    {64, S::F6}, {65, S::F7}, {66, S::F8}, {67, S::F9}, {68, S::F10},
    {69, S::NumLockClear}, {70, S::ScrollLock},
    {71, S::Kp7}, {72, S::Kp8}, {73, S::Kp9}, {74, S::KpMinus},
    {75, S::Kp4}, {76, S::Kp5}, {77, S::Kp6}, {78, S::KpPlus},
    {79, S::Kp1}, {80, S::Kp2}, {81, S::Kp3}, {82, S::Kp0}, {83, S::KpPeriod},
    {86, S::NonUsBackslash}, {87, S::F11}, {88, S::F12},
    {100, S::F13}, {101, S::F14}, {102, S::F15},
    {112, S::International2},  // kana
    {115, S::International1},  // ro
    {121, S::International4},  // henkan
    {123, S::International5},  // muhenkan
    {125, S::International3},  // yen
    {141, S::KpEquals},
    {144, S::Equals},          // ^ on a Japanese keyboard (also "previous track" elsewhere)
    {145, S::LeftBracket},     // @
    {146, S::Apostrophe},      // :
    {148, S::Grave},           // kanji
    {153, S::AudioNext},
    {156, S::KpEnter}, {157, S::RCtrl},
    {160, S::AudioMute}, {161, S::Calculator}, {162, S::AudioPlay}, {164, S::AudioStop},
    {174, S::VolumeDown}, {176, S::VolumeUp}, {178, S::AcHome},
    {179, S::KpComma}, {181, S::KpDivide}, {183, S::PrintScreen}, {184, S::RAlt},
    {197, S::Pause}, {199, S::Home}, {200, S::Up}, {201, S::PageUp},
    {203, S::Left}, {205, S::Right}, {207, S::End}, {208, S::Down}, {209, S::PageDown},
    {210, S::Insert}, {211, S::Delete},
    {219, S::LGui}, {220, S::RGui}, {221, S::Application},
    {222, S::Power}, {223, S::Sleep},
    {229, S::AcSearch}, {230, S::AcBookmarks}, {231, S::AcRefresh}, {232, S::AcStop},
    {233, S::AcForward}, {234, S::AcBack}, {235, S::Computer}, {236, S::Mail}, {237, S::MediaSelect},
};

// The 256-entry lookup, built from the rows once.
const std::array<Scancode, 256>& Lookup() {
  // Built on the first call and constant afterwards; the language runs a local static's
  // initialiser once even if several threads arrive together.
  static const std::array<Scancode, 256> table = [] {
    std::array<Scancode, 256> t{};
    t.fill(S::None);
    // A code is a uint8_t, so no row can index past the array. Were a code listed twice, the later
    // row would win.
    for (const KeyCodeRow& row : kRows) t[row.code] = row.scancode;
    return t;
  }();
  return table;
}

}  // namespace

std::span<const KeyCodeRow> KeyCodeRows() { return kRows; }

Scancode ScancodeOfKeyCode(int32_t code) {
  // Must precede the cast: -1 as size_t would index far outside the array.
  if (code < 0 || code > 255) return S::None;
  return Lookup()[static_cast<size_t>(code)];
}

void FillKeyState(const uint8_t* scan_state, int count, KeyState& out) {
  const std::array<Scancode, 256>& table = Lookup();
  for (int code = 0; code < 256; ++code) {
    const int sc = static_cast<int>(table[static_cast<size_t>(code)]);
    // The tests before the load guard it: a null array reads as all keys up, None (0) never reads
    // entry 0, and with a count of 200 RCtrl (228) stays up.
    const bool down = scan_state != nullptr && sc != 0 && sc < count && scan_state[sc] != 0;
    // Written for all 256 codes, so a key released since the last call is cleared.
    out.key[code] = down ? 0x80 : 0x00;
  }
}

int32_t ScalePadAxis(int32_t raw) {
  // The product is 64-bit because raw * 1000 can overflow 32 bits. For example, 16384 gives
  // 16384000 / 32767 = 500.
  int32_t v = static_cast<int32_t>(static_cast<int64_t>(raw) * 1000 / 32767);
  if (v > 1000) v = 1000;
  // -32768 already truncates to -1000; the clamps act on values beyond the 16-bit range, such as
  // 32800, which scales to 1001.
  if (v < -1000) v = -1000;
  return v;
}

}  // namespace plat
