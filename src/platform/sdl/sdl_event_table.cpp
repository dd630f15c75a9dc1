/*
 * Reduces SDL events to what the game acts on, in two steps without any state between calls.
 * ReadSdlEvent copies the needed fields into a plain RawEvent, and TranslateEvent turns that into
 * an event for the shell, a notice for the input layer, both or neither. Anything not recognised
 * in the first step stays Other and comes out of the second as an empty Translation.
 */
#include "platform/sdl/sdl_event_table.h"

#include <SDL2/SDL.h>

#include <limits>

namespace plat::sdl {
namespace {

Event MakeEvent(EventKind kind) {
  Event e;
  e.kind = kind;
  return e;
}

// Return falls to Other here, so it yields no event unless Alt is held.
Key GameKey(RawEvent::KeyName key) {
  switch (key) {
    case RawEvent::KeyName::Escape: return Key::Escape;
    case RawEvent::KeyName::F1: return Key::F1;
    case RawEvent::KeyName::F8: return Key::F8;
    default: return Key::Other;
  }
}

// Leaves t untouched for a key that means nothing to the shell.
void TranslateKey(const RawEvent& raw, Translation& t) {
  if (raw.alt) {
    // With Alt held a key is a system key: only Alt+Return reaches the shell.
    if (raw.key == RawEvent::KeyName::Return) {
      t.has_event = true;
      t.event = MakeEvent(EventKind::AltReturn);
    }
    return;
  }
  Key key = GameKey(raw.key);
  if (key == Key::Other) return;  // key state is read by polling, not from events
  t.has_event = true;
  t.event = MakeEvent(EventKind::KeyDown);
  t.event.key = key;
  t.event.repeat = raw.repeat;
}

// notches x 120, the unit of a Windows wheel delta; saturated so that an
// absurd report cannot overflow.
int WheelValue(int32_t notches, bool flipped) {
  // Widened before multiplying: 20,000,000 notches give 2,400,000,000, which does not fit an int
  // and is cut to 2,147,483,647. The negation below cannot overflow in 64 bits either.
  int64_t v = static_cast<int64_t>(notches) * 120;
  if (flipped) v = -v;
  if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Goes by keycode, so the key is the one the user's layout names, not a fixed position on the
// keyboard.
RawEvent::KeyName KeyNameOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_ESCAPE: return RawEvent::KeyName::Escape;
    case SDLK_F1: return RawEvent::KeyName::F1;
    case SDLK_F8: return RawEvent::KeyName::F8;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return RawEvent::KeyName::Return;
    default: return RawEvent::KeyName::Other;
  }
}

}  // namespace

Translation TranslateEvent(const RawEvent& raw) {
  Translation t;
  switch (raw.type) {
    case RawEvent::Type::Quit:
    case RawEvent::Type::WindowClose:
      t.has_event = true;
      t.event = MakeEvent(EventKind::CloseRequest);
      break;
    case RawEvent::Type::FocusGained:
    case RawEvent::Type::FocusLost:
      t.has_event = true;
      t.event = MakeEvent(EventKind::Activate);
      t.event.active = raw.type == RawEvent::Type::FocusGained;
      // Losing focus is the one case that fills both outputs; gaining it tells the shell alone.
      if (!t.event.active) t.notice = SinkNotice::FocusLost;
      break;
    case RawEvent::Type::Maximized:
      t.has_event = true;
      t.event = MakeEvent(EventKind::Maximize);
      break;
    case RawEvent::Type::KeyDown:
      TranslateKey(raw, t);
      break;
    case RawEvent::Type::MouseWheel:
      t.value = WheelValue(raw.wheel_y, raw.wheel_flipped);
      if (t.value != 0) t.notice = SinkNotice::Wheel;  // a sideways scroll adds nothing
      break;
    case RawEvent::Type::JoystickAdded:
      t.notice = SinkNotice::JoystickAdded;
      t.value = raw.which;
      break;
    case RawEvent::Type::JoystickRemoved:
      t.notice = SinkNotice::JoystickRemoved;
      t.value = raw.which;
      break;
    // Listed instead of a default, so a compiler that checks switches over enums can point out a
    // type added later.
    case RawEvent::Type::Other:
      break;
  }
  return t;
}

RawEvent ReadSdlEvent(const SDL_Event& e) {
  RawEvent raw;
  switch (e.type) {
    case SDL_QUIT:
      raw.type = RawEvent::Type::Quit;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: raw.type = RawEvent::Type::WindowClose; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: raw.type = RawEvent::Type::FocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: raw.type = RawEvent::Type::FocusLost; break;
        case SDL_WINDOWEVENT_MAXIMIZED: raw.type = RawEvent::Type::Maximized; break;
        // Other window events, such as a move or a resize, keep the type Other and are dropped.
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      raw.type = RawEvent::Type::KeyDown;
      raw.key = KeyNameOf(e.key.keysym.sym);
      // KMOD_ALT covers the left and the right Alt key.
      raw.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      raw.repeat = e.key.repeat != 0;
      break;
    case SDL_MOUSEWHEEL:
      raw.type = RawEvent::Type::MouseWheel;
      raw.wheel_y = e.wheel.y;
      raw.wheel_flipped = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
      break;
    case SDL_JOYDEVICEADDED:
      raw.type = RawEvent::Type::JoystickAdded;
      raw.which = e.jdevice.which;
      break;
    case SDL_JOYDEVICEREMOVED:
      raw.type = RawEvent::Type::JoystickRemoved;
      raw.which = e.jdevice.which;
      break;
    default:
      break;
  }
  return raw;
}

}  // namespace plat::sdl
