#include "platform/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>

#include "platform/cp932.h"
#include "platform/last_error.h"
#include "platform/sdl/sdl_error.h"
#include "platform/sdl/sdl_event_table.h"
#include "platform/sdl/gl_loader.h"

namespace plat::sdl {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// Window positions are kept inside what X11 can store (16 bits), which also
// keeps them clear of SDL's "undefined"/"centred" marker values and makes the
// border arithmetic safe for any number a settings file holds.
int ClampCoordinate(int v) { return std::clamp(v, -0x8000, 0x7FFF); }

Event MakeEvent(EventKind kind) {
  Event e;
  e.kind = kind;
  return e;
}

}  // namespace

SdlWindow::SdlWindow() { Clear(); }

SdlWindow::~SdlWindow() { Release(); }

void SdlWindow::Clear() {
  window_ = nullptr;
  video_ = false;
  fullscreen_ = false;
  sink_ = nullptr;
  queue_.clear();
}

void SdlWindow::Release() {
  CloseWindow();
  Clear();
}

void SdlWindow::CloseWindow() {
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (video_) {
    SDL_QuitSubSystem(kSubsystems);
    video_ = false;
  }
  fullscreen_ = false;
}

Status SdlWindow::Open(const WindowParams& p) {
  if (window_ != nullptr) {
    SetLastErrorText("window already open");
    return Status::InvalidCall;
  }
  if (p.client_w <= 0 || p.client_h <= 0) {
    SetLastErrorText("window size must be positive");
    return Status::InvalidCall;
  }
  if (!video_) {
    if (SDL_InitSubSystem(kSubsystems) != 0) return SdlFailure();
    video_ = true;
  }

  std::string title;
  Cp932ToUtf8(p.title, title);  // an invalid byte shows as U+FFFD in the title bar

  SetGlWindowAttributes();  // the context the device creates on this window
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  int x, y;
  if (p.fullscreen) {
    int display = p.display;
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) display = 0;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
    y = x;
  } else {
    x = ClampCoordinate(p.x);
    y = ClampCoordinate(p.y);
  }
  window_ = SDL_CreateWindow(title.c_str(), x, y, p.client_w, p.client_h, flags);
  if (window_ == nullptr) {
    Status s = SdlFailure();
    CloseWindow();
    return s;
  }
  fullscreen_ = p.fullscreen;

  if (!fullscreen_) {
    // SDL places the client area; the frame is known only now that the
    // window is mapped. Moving by it puts the outer corner on (x, y).
    int left = 0, top = 0;
    BorderSizes(left, top);
    if (left != 0 || top != 0) SDL_SetWindowPosition(window_, x + left, y + top);
  }
  return Status::Ok;
}

void SdlWindow::BorderSizes(int& left, int& top) {
  int t = 0, l = 0, b = 0, r = 0;
  // No window manager (or one that tells nothing): no frame.
  if (SDL_GetWindowBordersSize(window_, &t, &l, &b, &r) != 0) t = l = 0;
  left = std::clamp(l, 0, 0x7FFF);
  top = std::clamp(t, 0, 0x7FFF);
}

Status SdlWindow::OuterPosition(int& x, int& y) {
  if (window_ == nullptr) {
    SetLastErrorText("window not open");
    return Status::InvalidCall;
  }
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(window_, &cx, &cy);
  int left = 0, top = 0;
  BorderSizes(left, top);
  x = ClampCoordinate(cx) - left;
  y = ClampCoordinate(cy) - top;
  return Status::Ok;
}

void SdlWindow::SetCursorVisible(bool visible) {
  if (!video_) return;  // no mouse before the window exists
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::PostClose() { Queue(MakeEvent(EventKind::CloseRequest)); }

void SdlWindow::PostQuit(int code) {
  Event e = MakeEvent(EventKind::Quit);
  e.quit_code = code;
  Queue(e);
}

void SdlWindow::Queue(const Event& e) {
  if (e.kind == EventKind::CloseRequest) {
    // The close box sends both a window close and SDL_QUIT; Escape may post
    // a close while one waits: the shell sees one.
    for (const Event& q : queue_) {
      if (q.kind == EventKind::CloseRequest) return;
    }
  }
  queue_.push_back(e);
}

bool SdlWindow::TakeQueued(Event& out) {
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void SdlWindow::Take(const SDL_Event& e) {
  Translation t = TranslateEvent(ReadSdlEvent(e));
  if (t.notice != SinkNotice::None && sink_ != nullptr) {
    switch (t.notice) {
      case SinkNotice::Wheel: sink_->OnWheel(t.value); break;
      case SinkNotice::FocusLost: sink_->OnFocusLost(); break;
      case SinkNotice::JoystickAdded: sink_->OnJoystickAdded(t.value); break;
      case SinkNotice::JoystickRemoved: sink_->OnJoystickRemoved(t.value); break;
      case SinkNotice::None: break;
    }
  }
  if (!t.has_event) return;
  if (t.event.kind == EventKind::Maximize && window_ != nullptr && !fullscreen_) {
    // The window has a fixed size: a window manager that maximised it anyway
    // gets it back as it was.
    SDL_RestoreWindow(window_);
  }
  Queue(t.event);
}

void SdlWindow::Drain() {
  if (!video_) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Take(e);
}

bool SdlWindow::Poll(Event& out) {
  Drain();
  return TakeQueued(out);
}

bool SdlWindow::Wait(Event& out, uint32_t ms) {
  if (Poll(out)) return true;
  if (ms == 0) return false;
  if (!video_) {
    // Nothing can arrive but what this thread posts: just let the time pass.
    SDL_Delay(ms);
    return false;
  }
  const Uint64 deadline = SDL_GetTicks64() + ms;
  for (;;) {
    Uint64 now = SDL_GetTicks64();
    if (now >= deadline) return false;
    SDL_Event e;
    const Uint64 left = std::min<Uint64>(deadline - now, 0x7FFFFFFF);  // SDL takes an int; -1 would mean forever
    if (SDL_WaitEventTimeout(&e, static_cast<int>(left)) == 0) return false;
    Take(e);
    Drain();
    if (TakeQueued(out)) return true;  // else only the input layer heard something: wait on
  }
}

}  // namespace plat::sdl
