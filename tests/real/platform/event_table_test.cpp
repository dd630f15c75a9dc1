// The SDL-event table on plain values, and the reading of SDL events into
// them. No display needed.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/sdl/sdl_event_table.h"

namespace {

using plat::EventKind;
using plat::Key;
using plat::sdl::RawEvent;
using plat::sdl::SinkNotice;
using plat::sdl::Translation;
using Type = RawEvent::Type;
using Name = RawEvent::KeyName;

// Fields other than the type keep RawEvent's own defaults, so a row built from this states nothing
// but the kind of event.
RawEvent Raw(Type type) {
  RawEvent r;
  r.type = type;
  return r;
}

RawEvent KeyRaw(Name key, bool alt, bool repeat) {
  RawEvent r = Raw(Type::KeyDown);
  r.key = key;
  r.alt = alt;
  r.repeat = repeat;
  return r;
}

// Takes the steps before any sign change: the flipped flag travels beside y, and TranslateEvent is
// expected to apply it.
RawEvent Wheel(int32_t y, bool flipped) {
  RawEvent r = Raw(Type::MouseWheel);
  r.wheel_y = y;
  r.wheel_flipped = flipped;
  return r;
}

RawEvent Joy(Type type, int32_t which) {
  RawEvent r = Raw(type);
  r.which = which;
  return r;
}

// One input and its two possible results, an event and a notice, which are independent: losing
// focus gives both, Escape just an event, a wheel step just a notice, and an unnamed key neither.
struct TableCase {
  const char* name;
  RawEvent raw;
  // When false, the kind, active, key and repeat columns are not compared, and the Activate in
  // such rows is a filler.
  bool has_event;
  EventKind kind;
  bool active;
  Key key;
  bool repeat;
  SinkNotice notice;
  // Compared when a notice is expected. For the wheel it is 120 per step, so 2 steps away give
  // 240; for a pad it is the number given in which.
  int value;
};

TEST(SdlEventTable, TranslatesEachKindOfEvent) {
  // Alt decides several key rows: with Return it makes AltReturn, with Escape or F1 it leaves no
  // event. AltReturn expects repeat false even when the raw key repeats. A wheel of INT32_MAX
  // steps would come to 2147483647 x 120 = 257698037640, more than an int holds, so the value must
  // stop at INT_MAX, or at INT_MIN when flipped.
  const TableCase kCases[] = {
      {"quit", Raw(Type::Quit), true, EventKind::CloseRequest, false, Key::Other, false, SinkNotice::None, 0},
      {"close box", Raw(Type::WindowClose), true, EventKind::CloseRequest, false, Key::Other, false, SinkNotice::None, 0},
      {"focus gained", Raw(Type::FocusGained), true, EventKind::Activate, true, Key::Other, false, SinkNotice::None, 0},
      {"focus lost", Raw(Type::FocusLost), true, EventKind::Activate, false, Key::Other, false, SinkNotice::FocusLost, 0},
      {"maximised", Raw(Type::Maximized), true, EventKind::Maximize, false, Key::Other, false, SinkNotice::None, 0},
      {"escape", KeyRaw(Name::Escape, false, false), true, EventKind::KeyDown, false, Key::Escape, false, SinkNotice::None, 0},
      {"f1 repeated", KeyRaw(Name::F1, false, true), true, EventKind::KeyDown, false, Key::F1, true, SinkNotice::None, 0},
      {"f8", KeyRaw(Name::F8, false, false), true, EventKind::KeyDown, false, Key::F8, false, SinkNotice::None, 0},
      {"alt+return", KeyRaw(Name::Return, true, false), true, EventKind::AltReturn, false, Key::Other, false, SinkNotice::None, 0},
      {"alt+return repeated", KeyRaw(Name::Return, true, true), true, EventKind::AltReturn, false, Key::Other, false, SinkNotice::None, 0},
      {"return alone", KeyRaw(Name::Return, false, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
      {"other key", KeyRaw(Name::Other, false, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
      {"alt+escape is a system key", KeyRaw(Name::Escape, true, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
      {"alt+f1 is a system key", KeyRaw(Name::F1, true, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
      {"wheel away", Wheel(2, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::Wheel, 240},
      {"wheel towards", Wheel(-1, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::Wheel, -120},
      {"wheel flipped", Wheel(1, true), false, EventKind::Activate, false, Key::Other, false, SinkNotice::Wheel, -120},
      {"sideways wheel", Wheel(0, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
      {"absurd wheel saturates", Wheel(INT32_MAX, false), false, EventKind::Activate, false, Key::Other, false, SinkNotice::Wheel, INT_MAX},
      {"absurd flipped wheel saturates", Wheel(INT32_MAX, true), false, EventKind::Activate, false, Key::Other, false, SinkNotice::Wheel, INT_MIN},
      {"pad added", Joy(Type::JoystickAdded, 2), false, EventKind::Activate, false, Key::Other, false, SinkNotice::JoystickAdded, 2},
      {"pad removed", Joy(Type::JoystickRemoved, 17), false, EventKind::Activate, false, Key::Other, false, SinkNotice::JoystickRemoved, 17},
      {"other", Raw(Type::Other), false, EventKind::Activate, false, Key::Other, false, SinkNotice::None, 0},
  };
  for (const TableCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Translation t = plat::sdl::TranslateEvent(c.raw);
    // A mismatch here ends the whole test, so later rows are not run; the checks below let it go
    // on.
    ASSERT_EQ(t.has_event, c.has_event);
    if (c.has_event) {
      EXPECT_EQ(t.event.kind, c.kind);
      EXPECT_EQ(t.event.active, c.active);
      EXPECT_EQ(t.event.key, c.key);
      EXPECT_EQ(t.event.repeat, c.repeat);
    }
    // Checked for rows with and without an event, so an unexpected notice is caught too.
    EXPECT_EQ(t.notice, c.notice);
    if (c.notice != SinkNotice::None) {
      EXPECT_EQ(t.value, c.value);
    }
  }
}

// Zeroed first because SDL_Event is a union, and fields not set here would otherwise hold
// indeterminate bytes.
SDL_Event KeyEvent(SDL_Keycode sym, Uint16 mod, Uint8 repeat) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

TEST(SdlEventTable, ReadsKeysWithModifiersAndRepeat) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    Uint8 repeat;
    Name key;
    bool alt;
    bool repeated;
  };
  // Keypad Enter is read as Return, and either Alt key sets alt, while Shift and Ctrl leave it
  // false. Keys such as F2 still arrive as KeyDown, but with the name Other.
  const Case kCases[] = {
      {"escape", SDLK_ESCAPE, KMOD_NONE, 0, Name::Escape, false, false},
      {"f1 repeated", SDLK_F1, KMOD_NONE, 1, Name::F1, false, true},
      {"f8 with shift", SDLK_F8, KMOD_LSHIFT, 0, Name::F8, false, false},
      {"return with left alt", SDLK_RETURN, KMOD_LALT, 0, Name::Return, true, false},
      {"keypad enter with right alt", SDLK_KP_ENTER, KMOD_RALT, 0, Name::Return, true, false},
      {"f2", SDLK_F2, KMOD_NONE, 0, Name::Other, false, false},
      {"letter", SDLK_a, KMOD_LCTRL, 0, Name::Other, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RawEvent r = plat::sdl::ReadSdlEvent(KeyEvent(c.sym, c.mod, c.repeat));
    EXPECT_EQ(r.type, Type::KeyDown);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.alt, c.alt);
    EXPECT_EQ(r.repeat, c.repeated);
  }
}

TEST(SdlEventTable, ReadsWindowQuitWheelAndJoystickEvents) {
  struct Case {
    const char* name;
    SDL_Event event;
    Type type;
  };
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  // Escape is a key the reader knows by name, so the Other expected below must come from the event
  // being a release, not from an unknown key.
  SDL_Event keyup = KeyEvent(SDLK_ESCAPE, KMOD_NONE, 0);
  keyup.type = SDL_KEYUP;
  const Case kCases[] = {
      {"quit", quit, Type::Quit},
      {"close", WindowEvent(SDL_WINDOWEVENT_CLOSE), Type::WindowClose},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), Type::FocusGained},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), Type::FocusLost},
      {"maximised", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), Type::Maximized},
      {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED), Type::Other},
      {"key up", keyup, Type::Other},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::sdl::ReadSdlEvent(c.event).type, c.type);
  }

  SDL_Event wheel;
  std::memset(&wheel, 0, sizeof wheel);
  wheel.type = SDL_MOUSEWHEEL;
  // The reader must keep the raw -3 and report the flip separately. If it negated here as well,
  // the negation in TranslateEvent would cancel it.
  wheel.wheel.y = -3;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  RawEvent w = plat::sdl::ReadSdlEvent(wheel);
  EXPECT_EQ(w.type, Type::MouseWheel);
  EXPECT_EQ(w.wheel_y, -3);
  EXPECT_TRUE(w.wheel_flipped);
  // Just the direction changes, so the flag must follow that field and not the sign of y, which
  // stays at -3.
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  EXPECT_FALSE(plat::sdl::ReadSdlEvent(wheel).wheel_flipped);

  SDL_Event pad;
  std::memset(&pad, 0, sizeof pad);
  pad.type = SDL_JOYDEVICEADDED;
  // SDL puts a device index in which on adding but an instance id on removal, so the two numbers
  // are not interchangeable; both must pass through unchanged.
  pad.jdevice.which = 3;
  RawEvent added = plat::sdl::ReadSdlEvent(pad);
  EXPECT_EQ(added.type, Type::JoystickAdded);
  EXPECT_EQ(added.which, 3);
  pad.type = SDL_JOYDEVICEREMOVED;
  pad.jdevice.which = 9;
  RawEvent removed = plat::sdl::ReadSdlEvent(pad);
  EXPECT_EQ(removed.type, Type::JoystickRemoved);
  EXPECT_EQ(removed.which, 9);
}

}  // namespace
