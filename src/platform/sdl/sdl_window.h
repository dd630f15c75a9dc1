#pragma once
// The one game window on SDL2. Poll and Wait drain SDL's whole queue at every
// call: the shell gets at most one of its events per call from an internal
// queue, while wheel, focus and joystick device events reach the input layer
// at once through the event sink. Main thread only.
#include <cstdint>
#include <deque>

#include "platform/window.h"

struct SDL_Window;
union SDL_Event;

namespace plat::sdl {

// Implemented by the input layer to hear what the shell's events leave out.
class SdlEventSink {
 public:
  virtual ~SdlEventSink() = default;
  virtual void OnWheel(int notches_x120) = 0;         // positive: away from the user
  virtual void OnFocusLost() = 0;                     // the devices' state is lost
  virtual void OnJoystickAdded(int device_index) = 0;
  virtual void OnJoystickRemoved(int instance_id) = 0;
};

class SdlWindow final : public Window {
 public:
  SdlWindow();
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void Clear();
  void Release();  // destroys the window and leaves SDL's video subsystem; queued events go

  // Joins SDL's video and events subsystems, creates the window with an OpenGL
  // surface and places its outer corner on (x, y). Full screen covers display
  // `display` (the desktop's own mode; an unknown display means the first).
  // INVALID_CALL when already open or the size is not positive.
  Status Open(const WindowParams& p) override;
  bool Poll(Event& out) override;
  bool Wait(Event& out, uint32_t ms) override;
  void PostClose() override;
  void PostQuit(int code) override;
  Status OuterPosition(int& x, int& y) override;  // INVALID_CALL before Open
  void SetCursorVisible(bool visible) override;

  SDL_Window* Handle() const { return window_; }  // null until Open succeeded
  bool Fullscreen() const { return fullscreen_; }
  // The input layer; null (the default) drops what it would hear.
  void SetEventSink(SdlEventSink* sink) { sink_ = sink; }

 private:
  void CloseWindow();               // window and subsystem only; the queue stays
  void Drain();                     // SDL's queue into ours
  void Take(const SDL_Event& e);    // one SDL event: notice to the sink, event to the queue
  void Queue(const Event& e);       // a CloseRequest only when none is queued
  bool TakeQueued(Event& out);
  void BorderSizes(int& left, int& top);

  SDL_Window* window_;
  bool video_;       // this window holds a reference on SDL's video and events subsystems
  bool fullscreen_;
  SdlEventSink* sink_;
  std::deque<Event> queue_;  // for the shell, oldest first
};

}  // namespace plat::sdl
