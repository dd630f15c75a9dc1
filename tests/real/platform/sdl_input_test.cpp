// The SDL input backend under a display: keys and mouse injected through the
// X server's XTest extension, and game controllers plugged and unplugged as
// SDL's virtual joysticks (no hardware needed).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/input_tables.h"
#include "platform/last_error.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_window.h"
#include "real/support/real_display.h"

// Xlib last: its macros (Status, None, Bool) would rename what comes after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace {

using plat::Device;
using plat::ReadResult;
using plat::Status;
using plat::sdl::SdlInput;
using plat::sdl::SdlWindow;

// Every bounded wait below pumps at most this many times, 5 ms apart.
constexpr int kMaxPumps = 400;

TEST(SdlInputTest, OpenNeedsTheVideoSubsystem) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "video is already up";
  SdlInput input;
  EXPECT_EQ(input.Open(false), Status::InvalidCall);
  EXPECT_FALSE(input.HasPad());
  plat::KeyState k;
  EXPECT_EQ(input.ReadKeys(k), ReadResult::Lost);
}

// ---- keyboard and mouse through XTest ---------------------------------------------

class SdlInputXTest : public testreal::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x_, &event_base, &error_base, &major, &minor)) GTEST_SKIP() << "no XTest";

    plat::WindowParams p;
    p.title = "input";
    p.x = 100;
    p.y = 120;
    p.client_w = 64;
    p.client_h = 48;
    ASSERT_EQ(window.Open(p), Status::Ok) << plat::LastErrorText();
    input.SetWindow(&window);
    window.SetEventSink(&input);
    ASSERT_EQ(input.Open(/*mouse_on=*/true), Status::Ok);
    // SDL drops a click that comes within 10 ms of a focus change; on a busy
    // machine a late focus event can land just before a fake click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    // Keyboard focus and the pointer inside the window.
    SDL_RaiseWindow(window.Handle());
    SDL_SetWindowInputFocus(window.Handle());
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == window.Handle(); })) << "no keyboard focus";
    SDL_WarpMouseInWindow(window.Handle(), 32, 24);
    ASSERT_TRUE(PumpUntil([&] {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      return SDL_GetMouseFocus() == window.Handle() && x == 32 && y == 24;
    })) << "the pointer did not reach the window";
    Frame();  // the warp's motion is not the test's
  }

  void TearDown() override {
    input.Release();
    window.Release();
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  // Drains the window's queue (handing wheel and focus to the input) until
  // `done` holds; false when it never does.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < kMaxPumps; ++i) {
      plat::Event e;
      while (window.Poll(e)) {
      }
      if (done()) return true;
      SDL_Delay(5);
    }
    return false;
  }

  // One frame: sample, then read the keyboard and the mouse.
  void Frame() {
    input.BeginFrame();
    ASSERT_EQ(input.ReadKeys(keys), ReadResult::Ok);
    ASSERT_EQ(input.ReadMouse(mouse), ReadResult::Ok);
  }

  void FakeKey(KeySym sym, bool down) {
    const KeyCode code = XKeysymToKeycode(x_, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
    XFlush(x_);
  }

  void FakeButton(unsigned int button, bool down) {
    XTestFakeButtonEvent(x_, button, down ? True : False, CurrentTime);
    XFlush(x_);
  }

  Display* x_ = nullptr;
  SdlWindow window;
  SdlInput input;
  plat::KeyState keys;
  plat::MouseState mouse;
};

TEST_F(SdlInputXTest, KeysReadAsTheirStoredCodes) {
  struct Case {
    KeySym sym;
    int code;
  };
  const Case cases[] = {{XK_z, 44}, {XK_Up, 200}, {XK_Right, 205}, {XK_KP_Enter, 156}, {XK_Insert, 210}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FakeKey(c.sym, true);
    ASSERT_TRUE(PumpUntil([&] {
      Frame();
      return keys.key[c.code] == 0x80;
    }));
    for (int other = 0; other < 256; ++other) {
      if (other != c.code) {
        EXPECT_EQ(keys.key[other], 0) << "code " << other << " is down too";
      }
    }
    FakeKey(c.sym, false);
    ASSERT_TRUE(PumpUntil([&] {
      Frame();
      return keys.key[c.code] == 0;
    }));
  }
}

TEST_F(SdlInputXTest, CtrlHeldFollowsTheCtrlKey) {
  EXPECT_FALSE(input.CtrlHeld());
  FakeKey(XK_Control_L, true);
  EXPECT_TRUE(PumpUntil([&] { return input.CtrlHeld(); }));
  FakeKey(XK_Control_L, false);
  EXPECT_TRUE(PumpUntil([&] { return !input.CtrlHeld(); }));
}

TEST_F(SdlInputXTest, MouseMotionButtonsAndWheel) {
  // Motion: the sum since the last frame.
  XTestFakeRelativeMotionEvent(x_, 7, -3, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return x == 39 && y == 21;
  }));
  Frame();
  EXPECT_EQ(mouse.dx, 7);
  EXPECT_EQ(mouse.dy, -3);
  Frame();
  EXPECT_EQ(mouse.dx, 0);
  EXPECT_EQ(mouse.dy, 0);

  // X buttons 1, 3 and 8 are the left, right and first side button.
  struct Case {
    unsigned int x_button;
    int index;
  };
  for (const Case& c : {Case{1, 0}, Case{3, 1}, Case{8, 3}}) {
    SCOPED_TRACE(c.x_button);
    FakeButton(c.x_button, true);
    ASSERT_TRUE(PumpUntil([&] {
      Frame();
      return mouse.button[c.index] == 0x80;
    }));
    for (int i = 0; i < 4; ++i) {
      if (i != c.index) {
        EXPECT_EQ(mouse.button[i], 0) << "button " << i;
      }
    }
    FakeButton(c.x_button, false);
    ASSERT_TRUE(PumpUntil([&] {
      Frame();
      return mouse.button[c.index] == 0;
    }));
  }

  // Two notches up and one down; the left button pressed after them marks
  // the moment all three have arrived (the server keeps their order).
  for (unsigned int b : {4u, 4u, 5u}) {
    FakeButton(b, true);
    FakeButton(b, false);
  }
  FakeButton(1, true);
  int32_t wheel = 0;
  ASSERT_TRUE(PumpUntil([&] {
    Frame();
    wheel += mouse.wheel;
    return mouse.button[0] == 0x80;
  }));
  EXPECT_EQ(wheel, 120);
  FakeButton(1, false);
  PumpUntil([&] {
    Frame();
    return mouse.button[0] == 0;
  });
}

TEST_F(SdlInputXTest, FocusLossNeedsReacquiringAndDropsTheMotionMeanwhile) {
  input.OnFocusLost();
  input.BeginFrame();
  EXPECT_EQ(input.ReadKeys(keys), ReadResult::Lost);
  EXPECT_EQ(input.ReadMouse(mouse), ReadResult::Lost);
  XTestFakeRelativeMotionEvent(x_, 5, 5, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return x == 37 && y == 29;
  }));
  input.Reacquire(Device::Keyboard);
  input.Reacquire(Device::Mouse);
  Frame();
  EXPECT_EQ(mouse.dx, 0) << "motion made while lost is dropped";
  EXPECT_EQ(mouse.dy, 0);
}

// ---- game controllers as SDL virtual joysticks --------------------------------------

class SdlInputPadTest : public testreal::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();  // Open needs it; no window
    video_ = true;
    ASSERT_EQ(input.Open(/*mouse_on=*/false), Status::Ok);
  }

  void TearDown() override {
    for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
    input.Release();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // A virtual pad with two axes and eight buttons, and the test's own handle
  // on it to move its controls.
  SDL_Joystick* Attach() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    if (index < 0) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    if (j != nullptr) handles_.push_back(j);
    return j;
  }

  void Detach(SDL_Joystick* j) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        return;
      }
    }
    FAIL() << "virtual pad not found";
  }

  // The window's pump in small: device events to the input, the rest dropped.
  void Pump() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_JOYDEVICEADDED) input.OnJoystickAdded(e.jdevice.which);
      if (e.type == SDL_JOYDEVICEREMOVED) input.OnJoystickRemoved(e.jdevice.which);
    }
  }

  // Pumps and begins frames until `done` holds.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < kMaxPumps; ++i) {
      Pump();
      input.BeginFrame();
      if (done()) return true;
      SDL_Delay(5);
    }
    return false;
  }

  ReadResult Read() { return input.ReadPad(pad); }

  SdlInput input;
  plat::PadState pad;
  bool video_ = false;
  std::vector<SDL_Joystick*> handles_;
};

TEST_F(SdlInputPadTest, PlugInReadUnplug) {
  EXPECT_FALSE(input.HasPad());
  SDL_Joystick* j = Attach();
  ASSERT_NE(j, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return input.HasPad(); })) << "a pad plugged in later becomes the pad";

  struct Case {
    Sint16 raw;
    int32_t scaled;
  };
  for (const Case& c : {Case{-32768, -1000}, Case{32767, 1000}, Case{16416, 500}, Case{16417, 501}}) {
    SCOPED_TRACE(c.raw);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, 0, c.raw), 0) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, 1, static_cast<Sint16>(-c.raw - 1)), 0);
    ASSERT_TRUE(FramesUntil([&] { return Read() == ReadResult::Ok && pad.x == c.scaled; }));
    EXPECT_EQ(pad.y, plat::ScalePadAxis(-c.raw - 1));
  }
  ASSERT_EQ(SDL_JoystickSetVirtualButton(j, 3, SDL_PRESSED), 0) << SDL_GetError();
  ASSERT_TRUE(FramesUntil([&] { return Read() == ReadResult::Ok && pad.button[3] == 0x80; }));
  for (int n = 0; n < 32; ++n) {
    if (n != 3) {
      EXPECT_EQ(pad.button[n], 0) << "button " << n;
    }
  }

  Detach(j);
  ReadResult r = ReadResult::Ok;
  ASSERT_TRUE(FramesUntil([&] {
    r = Read();
    return r != ReadResult::Ok;
  }));
  EXPECT_EQ(r, ReadResult::Gone);
  EXPECT_FALSE(input.HasPad()) << "after its one Gone there is no pad";
  Pump();
  input.BeginFrame();
  EXPECT_FALSE(input.HasPad());
  EXPECT_EQ(Read(), ReadResult::Gone) << "a read without a pad finds none";
}

TEST_F(SdlInputPadTest, UnpluggingTheFirstOfTwoSwitchesToTheSecond) {
  SDL_Joystick* first = Attach();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return input.HasPad(); }));
  SDL_Joystick* second = Attach();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(second, 5, SDL_PRESSED), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(first, 0, SDL_PRESSED), 0);
  ASSERT_TRUE(FramesUntil([&] { return Read() == ReadResult::Ok && pad.button[0] == 0x80; }));
  EXPECT_EQ(pad.button[5], 0) << "only the first pad is read";

  Detach(first);
  int gone = 0;
  ASSERT_TRUE(FramesUntil([&] {
    const ReadResult r = Read();
    gone += r == ReadResult::Gone ? 1 : 0;
    return r == ReadResult::Ok && pad.button[5] == 0x80;
  }));
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(pad.button[0], 0);
}

}  // namespace
