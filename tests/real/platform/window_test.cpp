// The SDL window under a display: opening, placement, the event queue and
// what reaches the input layer. SDL events are pushed the way SDL itself
// queues them, so no person or window manager is needed.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/last_error.h"
#include "platform/sdl/sdl_platform.h"
#include "real/support/real_display.h"

namespace {

using plat::Event;
using plat::EventKind;
using plat::Key;
using plat::Status;
using plat::WindowParams;
using plat::sdl::SdlPlatform;
using plat::sdl::SdlWindow;

WindowParams Windowed(int x, int y) {
  WindowParams p;
  p.title = "Vostrel 1.50";
  p.x = x;
  p.y = y;
  p.client_w = 64;
  p.client_h = 48;
  return p;
}

// SDL_PushEvent takes a non-const pointer, hence the copy. It returns 1 only when the event was
// queued; 0 means an event filter dropped it. A failed ASSERT here leaves only this helper, so the
// calling test carries on.
void Push(const SDL_Event& e) {
  SDL_Event copy = e;
  ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

// SDL_Event is a union, so the whole of it is zeroed before the type is set; fields a caller
// doesn't fill then read as 0 instead of stack garbage.
SDL_Event Blank(Uint32 type) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  return e;
}

SDL_Event WindowEvent(SDL_Window* w, Uint8 what) {
  SDL_Event e = Blank(SDL_WINDOWEVENT);
  e.window.windowID = SDL_GetWindowID(w);
  e.window.event = what;
  return e;
}

// Only the keycode and modifiers identify the key; the scancode stays 0. A non-zero repeat marks
// the auto-repeat of a held key.
SDL_Event KeyDown(SDL_Window* w, SDL_Keycode sym, Uint16 mod, Uint8 repeat) {
  SDL_Event e = Blank(SDL_KEYDOWN);
  e.key.windowID = SDL_GetWindowID(w);
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// Everything now in the queue, without the focus changes the X server sends
// on its own once the window is mapped (SDL reports them with a delay).
std::vector<Event> PollAllButFocus(SdlWindow& window) {
  // Polls until the queue is empty, so a later call sees only newer events. Activate events are
  // lost here, which is why the focus test polls for itself.
  std::vector<Event> out;
  Event e;
  while (window.Poll(e)) {
    if (e.kind != EventKind::Activate) out.push_back(e);
  }
  return out;
}

// Keeps the arguments of each kind of call in arrival order. The order between different kinds is
// not recorded.
class RecordingSink final : public plat::sdl::SdlEventSink {
 public:
  void OnWheel(int notches_x120) override { wheel.push_back(notches_x120); }
  void OnFocusLost() override { ++focus_lost; }
  void OnJoystickAdded(int device_index) override { added.push_back(device_index); }
  void OnJoystickRemoved(int instance_id) override { removed.push_back(instance_id); }

  std::vector<int> wheel, added, removed;
  int focus_lost = 0;
};

class SdlWindowTest : public testreal::DisplayTest {
 protected:
  void OpenWindowed() {
    ASSERT_EQ(sdl.window.Open(Windowed(100, 120)), Status::Ok) << plat::LastErrorText();
    PollAllButFocus(sdl.window);  // whatever mapping the window produced
  }
  SDL_Window* Handle() { return sdl.window.Handle(); }

  // GoogleTest builds a new fixture for each test, so every test starts with its own platform and
  // an unopened window.
  SdlPlatform sdl;
};

TEST_F(SdlWindowTest, OpensWithUtf8TitleFixedSizeAndOuterCornerWhereAsked) {
  WindowParams p = Windowed(100, 120);
  p.title = "ヴォストレル 1.50";  // CP932 bytes at run time
  ASSERT_EQ(sdl.window.Open(p), Status::Ok) << plat::LastErrorText();
  ASSERT_NE(Handle(), nullptr);

  // The title went in as CP932 and must come out as UTF-8, so comparing with the u8 literal checks
  // the conversion. The cast is there because u8 literals are char8_t from C++20 on.
  EXPECT_STREQ(SDL_GetWindowTitle(Handle()), reinterpret_cast<const char*>(u8"ヴォストレル 1.50"));
  const Uint32 flags = SDL_GetWindowFlags(Handle());
  EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
  EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_FALSE(sdl.window.Fullscreen());
  int w = 0, h = 0;
  SDL_GetWindowSize(Handle(), &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);

  int x = -1, y = -1;
  ASSERT_EQ(sdl.window.OuterPosition(x, y), Status::Ok);
  EXPECT_NEAR(x, 100, 8);  // a window manager may nudge a window a little
  EXPECT_NEAR(y, 120, 8);
}

TEST_F(SdlWindowTest, FullScreenCoversTheDesktopOfAKnownOrTheFirstDisplay) {
  // Display 0 exists; 7 and -1 stand for indices that don't, and both must fall back to display 0,
  // as the index check below expects.
  for (int display : {0, 7, -1}) {
    SCOPED_TRACE(display);
    WindowParams p = Windowed(0, 0);
    p.fullscreen = true;
    p.display = display;
    ASSERT_EQ(sdl.window.Open(p), Status::Ok) << plat::LastErrorText();
    const Uint32 flags = SDL_GetWindowFlags(Handle());
    // SDL_WINDOW_FULLSCREEN_DESKTOP is more than one bit and includes SDL_WINDOW_FULLSCREEN.
    // Comparing the masked value with the whole constant rules out plain full screen, which a test
    // for non-zero would let through.
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_TRUE(sdl.window.Fullscreen());
    EXPECT_EQ(SDL_GetWindowDisplayIndex(Handle()), 0);
    // The next round opens the same window object again, and Open on a window that is already open
    // is an InvalidCall.
    sdl.window.Release();
  }
}

TEST_F(SdlWindowTest, MisuseIsAnInvalidCall) {
  int x = 0, y = 0;
  EXPECT_EQ(sdl.window.OuterPosition(x, y), Status::InvalidCall);
  WindowParams empty = Windowed(0, 0);
  empty.client_w = 0;
  EXPECT_EQ(sdl.window.Open(empty), Status::InvalidCall);
  // Opening succeeds here, so the refused zero-width Open must leave the window still able to
  // open.
  OpenWindowed();
  EXPECT_EQ(sdl.window.Open(Windowed(0, 0)), Status::InvalidCall);
}

TEST_F(SdlWindowTest, SettingsFarOutsideTheScreenStillOpen) {
  // The coordinates sit at the ends of the int range, where adding a border or an offset could
  // overflow. Only success is checked, not where the window ends up.
  ASSERT_EQ(sdl.window.Open(Windowed(2147483647, -2147483647)), Status::Ok) << plat::LastErrorText();
  int x = 0, y = 0;
  EXPECT_EQ(sdl.window.OuterPosition(x, y), Status::Ok);
}

TEST_F(SdlWindowTest, CloseBoxAndQuitGiveOneCloseRequest) {
  OpenWindowed();
  struct Case {
    const char* name;
    bool close_box, quit, posted;
  };
  const Case kCases[] = {
      {"close box", true, false, false},
      {"quit", false, true, false},
      {"close box and quit, as a window manager's close sends them", true, true, false},
      {"both and a posted close", true, true, true},
  };
  // All cases share one window, so each must leave the queue empty. They also show that a request
  // taken in one round doesn't suppress the next: the last case has three sources and still gives
  // one event.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.posted) sdl.window.PostClose();
    if (c.close_box) Push(WindowEvent(Handle(), SDL_WINDOWEVENT_CLOSE));
    if (c.quit) Push(Blank(SDL_QUIT));
    std::vector<Event> got = PollAllButFocus(sdl.window);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, EventKind::CloseRequest);
  }
}

TEST_F(SdlWindowTest, PostedCloseIsQueuedOnceAndQuitCarriesItsCode) {
  // Posting works before the window exists: the queue is ours.
  sdl.window.PostClose();
  // Merges with the close still waiting, while the quit after it stays an event of its own: three
  // posts give two events, then Poll returns false.
  sdl.window.PostClose();
  sdl.window.PostQuit(3);
  Event e;
  ASSERT_TRUE(sdl.window.Poll(e));
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  ASSERT_TRUE(sdl.window.Poll(e));
  EXPECT_EQ(e.kind, EventKind::Quit);
  EXPECT_EQ(e.quit_code, 3);
  EXPECT_FALSE(sdl.window.Poll(e));

  OpenWindowed();
  sdl.window.PostClose();
  sdl.window.PostClose();
  std::vector<Event> got = PollAllButFocus(sdl.window);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, EventKind::CloseRequest);
  sdl.window.PostClose();  // once taken, a new close queues again
  sdl.window.PostQuit(0);
  got = PollAllButFocus(sdl.window);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, EventKind::CloseRequest);
  EXPECT_EQ(got[1].kind, EventKind::Quit);
  EXPECT_EQ(got[1].quit_code, 0);
}

TEST_F(SdlWindowTest, KeysReachTheShellOnePerPoll) {
  OpenWindowed();
  Push(KeyDown(Handle(), SDLK_a, KMOD_NONE, 0));         // dropped
  Push(KeyDown(Handle(), SDLK_ESCAPE, KMOD_NONE, 0));
  Push(KeyDown(Handle(), SDLK_F1, KMOD_NONE, 1));
  Push(KeyDown(Handle(), SDLK_RETURN, KMOD_NONE, 0));    // dropped
  Push(KeyDown(Handle(), SDLK_RETURN, KMOD_LALT, 0));
  Push(KeyDown(Handle(), SDLK_F8, KMOD_NONE, 0));
  Push(WindowEvent(Handle(), SDL_WINDOWEVENT_MAXIMIZED));
  // Seven events were pushed; the plain A and the plain Return are dropped, which leaves five in
  // the order they were pushed.
  std::vector<Event> got = PollAllButFocus(sdl.window);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].kind, EventKind::KeyDown);
  EXPECT_EQ(got[0].key, Key::Escape);
  EXPECT_FALSE(got[0].repeat);
  EXPECT_EQ(got[1].kind, EventKind::KeyDown);
  EXPECT_EQ(got[1].key, Key::F1);
  EXPECT_TRUE(got[1].repeat);
  EXPECT_EQ(got[2].kind, EventKind::AltReturn);
  EXPECT_EQ(got[3].kind, EventKind::KeyDown);
  EXPECT_EQ(got[3].key, Key::F8);
  EXPECT_EQ(got[4].kind, EventKind::Maximize);
  // The pushed event only reports a maximize. Turning it into a shell event must not leave the
  // window itself maximized.
  EXPECT_EQ(SDL_GetWindowFlags(Handle()) & SDL_WINDOW_MAXIMIZED, 0u);
}

TEST_F(SdlWindowTest, FocusAndDevicesReachTheInputLayerAtOnce) {
  OpenWindowed();
  RecordingSink sink;
  sdl.window.SetEventSink(&sink);

  SDL_Event wheel = Blank(SDL_MOUSEWHEEL);
  wheel.wheel.windowID = SDL_GetWindowID(Handle());
  // One notch counts as 120, so y = 2 arrives as 240. The flipped direction below reverses the
  // sign, so y = 1 arrives as -120.
  wheel.wheel.y = 2;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(wheel);
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  SDL_Event pad = Blank(SDL_JOYDEVICEADDED);
  // SDL gives this field two meanings: a device index when a joystick is added, an instance id
  // when it is removed.
  pad.jdevice.which = 0;
  Push(pad);
  pad.type = SDL_JOYDEVICEREMOVED;
  pad.jdevice.which = 5;
  Push(pad);
  Push(WindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED));
  Push(WindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST));
  // Posted last, yet it comes out first: it enters the window's own queue at once, while the
  // pushed events stay in SDL's queue until Poll collects them.
  sdl.window.PostQuit(0);

  // One Poll drains SDL's whole queue: the input layer has heard everything
  // while the shell has its first event only.
  Event e;
  ASSERT_TRUE(sdl.window.Poll(e));
  EXPECT_EQ(sink.wheel, (std::vector<int>{240, -120}));
  EXPECT_EQ(sink.added, (std::vector<int>{0}));
  EXPECT_EQ(sink.removed, (std::vector<int>{5}));
  EXPECT_GE(sink.focus_lost, 1);

  // The shell's events, in order: the posted quit was queued first; the
  // pushed focus changes follow (the X server may add its own).
  std::vector<Event> events{e};
  while (sdl.window.Poll(e)) events.push_back(e);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, EventKind::Quit);
  std::vector<bool> focus;
  for (const Event& ev : events) {
    // Wheel and joystick events go to the sink alone; none may show up among the shell's events.
    EXPECT_TRUE(ev.kind == EventKind::Activate || ev.kind == EventKind::Quit);
    if (ev.kind == EventKind::Activate) focus.push_back(ev.active);
  }
  // Gained, then lost, in this order (a focus change of the X server's own
  // may come before, between or after them).
  size_t gained = 0;
  while (gained < focus.size() && !focus[gained]) ++gained;
  size_t lost = gained;
  while (lost < focus.size() && focus[lost]) ++lost;
  // With focus {false, true, false}, gained stops at 1 and lost at 2, both below the size of 3.
  // With {true} alone, lost runs to 1, the size, and the check fails.
  EXPECT_LT(gained, focus.size());
  EXPECT_LT(lost, focus.size());
}

TEST_F(SdlWindowTest, PollNeverBlocksAndWaitWakesForAnotherThreadsEvent) {
  OpenWindowed();
  Event e;
  EXPECT_TRUE(PollAllButFocus(sdl.window).empty());

  sdl.window.PostQuit(4);
  ASSERT_TRUE(sdl.window.Wait(e, 60000));  // queued: returns at once
  EXPECT_EQ(e.kind, EventKind::Quit);
  EXPECT_EQ(e.quit_code, 4);

  std::atomic<bool> pushed{false};
  // The event goes in through SDL_PushEvent, which may be called from any thread. The delay gives
  // the main thread time to be asleep inside Wait first.
  std::thread pusher([&pushed] {
    SDL_Delay(50);
    SDL_Event quit = Blank(SDL_QUIT);
    SDL_PushEvent(&quit);
    pushed = true;
  });
  bool got_close = false;
  // Bounded: a Wait that slept through the push would run into the bound and fail.
  for (int i = 0; i < 4 && !got_close; ++i) {
    // Wait may return for a focus event of the X server's, which uses up one of the four tries. At
    // worst the loop lasts 4 × 15 s = 60 s.
    if (sdl.window.Wait(e, 15000)) got_close = e.kind == EventKind::CloseRequest;
  }
  // The close can be received before the thread has stored its flag; joining first makes the check
  // of pushed certain.
  pusher.join();
  EXPECT_TRUE(pushed);
  EXPECT_TRUE(got_close);
}

TEST_F(SdlWindowTest, HiddenCursorStaysHidden) {
  OpenWindowed();
  sdl.window.SetCursorVisible(false);
  // SDL_QUERY returns the cursor state without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(SdlWindowTest, PlatformHandsOutItsServicesAndClosesEverythingWhenGone) {
  {
    // The inner scope destroys this platform before the last check. The fixture's own window is
    // never opened here, so it can't be what keeps SDL's video subsystem up.
    SdlPlatform other;
    plat::Platform p = other.Get();
    EXPECT_EQ(p.system, &other.system);
    EXPECT_EQ(p.files, &other.files);
    EXPECT_EQ(p.window, &other.window);
    EXPECT_EQ(p.dialogs, &other.dialogs);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // building it touched no SDL
    ASSERT_EQ(other.window.Open(Windowed(10, 10)), Status::Ok) << plat::LastErrorText();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
