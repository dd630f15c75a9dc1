#pragma once
// A window with the OpenGL device on it, for the tests of the real backend.
// Open() reports false (and the test skips) when no display or no GL context
// can be had; anything after that is a failure.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/image.h"
#include "platform/sdl/gl_device.h"
#include "platform/sdl/gl_loader.h"
#include "platform/sdl/sdl_window.h"
#include "real/support/real_display.h"

namespace testgl {

struct Rgb {
  int r, g, b;
};

// The pixel at column x, row y (from the top) of a read-back.
inline Rgb PixelAt(const plat::Image& img, int x, int y) {
  const uint8_t* p = &img.bytes[static_cast<size_t>(y) * img.pitch + static_cast<size_t>(x) * 4];
  return {p[2], p[1], p[0]};
}

inline ::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tol) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.r << "," << got.g << "," << got.b << "), want (" << want.r << ","
                                       << want.g << "," << want.b << ") +-" << tol;
}

class GlHarness {
 public:
  GlHarness() = default;
  ~GlHarness() { Close(); }

  // Joins SDL's video subsystem, sets the context attributes, opens a
  // windowed w x h window and checks that a GL context can be made on it.
  bool Open(int w, int h) {
    if (!testreal::HaveDisplay()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_ = true;
    plat::sdl::SetGlWindowAttributes();
    plat::WindowParams p;
    p.title = "gpu test";
    p.x = 0;
    p.y = 0;
    p.client_w = w;
    p.client_h = h;
    if (window.Open(p) != plat::Status::Ok) return false;
    SDL_GLContext probe = SDL_GL_CreateContext(window.Handle());
    if (probe == nullptr) {
      std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
      return false;
    }
    SDL_GL_MakeCurrent(window.Handle(), nullptr);
    SDL_GL_DeleteContext(probe);
    gpu = std::make_unique<plat::sdl::GlDevice>(&window);
    return true;
  }

  void Close() {
    if (gpu) gpu->Destroy();
    gpu.reset();
    window.Release();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
  }

  plat::sdl::SdlWindow window;
  std::unique_ptr<plat::sdl::GlDevice> gpu;

 private:
  bool video_ = false;
};

// Skips the test (and makes the process exit 77) when Open failed.
#define GL_OPEN_OR_SKIP(harness, w, h)                                 \
  do {                                                                 \
    if (!(harness).Open((w), (h))) {                                   \
      testreal::NoteSkippedForDisplay();                               \
      GTEST_SKIP() << "no display or no OpenGL context can be had";    \
    }                                                                  \
  } while (0)

}  // namespace testgl
