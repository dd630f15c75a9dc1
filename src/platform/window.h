#pragma once
// The one game window and its event queue, in place of the Win32 window,
// its class and its message loop. Main thread only.
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace plat {

enum class Key : uint8_t { Other, Escape, F1, F8 };
enum class EventKind : uint8_t {
  Activate,      // focus gained (active = true) or lost
  CloseRequest,  // close box, system menu, Alt+F4, a posted close, SIGINT/SIGTERM
  KeyDown,       // Escape, F1, F8 (others as Key::Other), with the auto-repeat flag
  AltReturn,     // Alt+Return, swallowed by the shell
  Maximize,      // a maximise request, swallowed by the shell
  Quit,          // ends the loop, with its code
};
struct Event {
  EventKind kind = EventKind::Activate;
  bool active = false;  // Activate
  Key key = Key::Other; // KeyDown
  bool repeat = false;  // KeyDown: auto-repeat
  int quit_code = 0;    // Quit
};

struct WindowParams {
  std::string title;     // CP932
  int x = 0, y = 0;      // outer top-left corner
  int client_w = 640, client_h = 480;
  bool fullscreen = false;
  int display = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // On failure the shell ends without a message.
  virtual Status Open(const WindowParams& p) = 0;
  virtual bool Poll(Event& out) = 0;                 // never blocks; at most one event; false when none
  virtual bool Wait(Event& out, uint32_t ms) = 0;    // blocks up to ms
  virtual void PostClose() = 0;                      // queues one CloseRequest (at most one queued)
  virtual void PostQuit(int code) = 0;               // queues Quit; the loop ends when it is taken
  virtual Status OuterPosition(int& x, int& y) = 0;  // outer top-left, as Open's x, y
  virtual void SetCursorVisible(bool visible) = 0;
};

}  // namespace plat
