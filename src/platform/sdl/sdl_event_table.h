#pragma once
// What one SDL event means to the game: at most one window event for the
// shell and at most one notice for the input layer. The table works on plain
// values, so it is checked without a display; ReadSdlEvent (sdl_window.cpp)
// fills them from an SDL_Event.
#include <cstdint>

#include "platform/window.h"

union SDL_Event;

namespace plat::sdl {

// The parts of an SDL event the table looks at.
struct RawEvent {
  enum class Type : uint8_t {
    Other,            // dropped
    Quit,             // SDL_QUIT (also SIGINT/SIGTERM through SDL)
    WindowClose,      // SDL_WINDOWEVENT_CLOSE: close box, Alt+F4, the window menu
    FocusGained,      // SDL_WINDOWEVENT_FOCUS_GAINED
    FocusLost,        // SDL_WINDOWEVENT_FOCUS_LOST
    Maximized,        // SDL_WINDOWEVENT_MAXIMIZED
    KeyDown,          // SDL_KEYDOWN
    MouseWheel,       // SDL_MOUSEWHEEL
    JoystickAdded,    // SDL_JOYDEVICEADDED
    JoystickRemoved,  // SDL_JOYDEVICEREMOVED
  };
  enum class KeyName : uint8_t { Other, Escape, F1, F8, Return };

  Type type = Type::Other;
  KeyName key = KeyName::Other;  // KeyDown; Return covers the keypad's Enter too
  bool alt = false;              // KeyDown: an Alt key was held
  bool repeat = false;           // KeyDown: auto-repeat
  int32_t wheel_y = 0;           // MouseWheel: notches, positive away from the user as SDL reports them
  bool wheel_flipped = false;    // MouseWheel: SDL_MOUSEWHEEL_FLIPPED (natural scrolling)
  int32_t which = 0;             // JoystickAdded: device index; JoystickRemoved: instance id
};

// A notice for the input layer (SdlEventSink in sdl_window.h).
enum class SinkNotice : uint8_t { None, Wheel, FocusLost, JoystickAdded, JoystickRemoved };

struct Translation {
  bool has_event = false;  // `event` is for the shell
  Event event;
  SinkNotice notice = SinkNotice::None;
  int value = 0;           // Wheel: notches x 120; joystick notices: RawEvent::which
};

// Focus gained/lost: Activate (lost also tells the input layer). Close box and
// SDL_QUIT: CloseRequest. Escape/F1/F8 without Alt: KeyDown with its repeat
// flag; with Alt held they are system keys and dropped, as is every other key
// except Alt+Return (AltReturn). Maximised: Maximize. Wheel and joystick
// device events: a notice only. Everything else: nothing.
Translation TranslateEvent(const RawEvent& raw);

// The fields of an SDL event that TranslateEvent needs.
RawEvent ReadSdlEvent(const SDL_Event& e);

}  // namespace plat::sdl
