// The main of the real-backend tests: runs the tests and turns "everything
// that ran passed, but some needed a display that was not there" into exit
// code 77 (skipped).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>

#include "real/support/real_display.h"

namespace testreal {
namespace {
bool g_skipped = false;
void* g_x11 = nullptr;             // libX11, opened with dlopen
void* g_x11_connection = nullptr;  // kept for the whole run

// An X server started without -noreset (xvfb-run's default) resets when its
// last client leaves and refuses connections meanwhile: each test closing
// its window would make the next one's open fail now and then. One
// connection held for the whole run keeps the server as it is.
void HoldDisplayConnection() {
  g_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (g_x11 == nullptr) return;  // no X11 at all: HaveDisplay tells
  using OpenDisplay = void* (*)(const char*);
  auto open_display = reinterpret_cast<OpenDisplay>(dlsym(g_x11, "XOpenDisplay"));
  if (open_display != nullptr) g_x11_connection = open_display(nullptr);
}

void ReleaseDisplayConnection() {
  if (g_x11_connection != nullptr) {
    using CloseDisplay = int (*)(void*);
    auto close_display = reinterpret_cast<CloseDisplay>(dlsym(g_x11, "XCloseDisplay"));
    if (close_display != nullptr) close_display(g_x11_connection);
    g_x11_connection = nullptr;
  }
}
}  // namespace

bool HaveDisplay() {
  static const bool have = [] {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "no display: %s\n", SDL_GetError());
      return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
  }();
  return have;
}

bool SkippedForDisplay() { return g_skipped; }
void NoteSkippedForDisplay() { g_skipped = true; }

}  // namespace testreal

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testreal::HoldDisplayConnection();
  int result = RUN_ALL_TESTS();
  SDL_Quit();
  testreal::ReleaseDisplayConnection();
  if (result == 0 && testreal::SkippedForDisplay()) return 77;
  return result;
}
