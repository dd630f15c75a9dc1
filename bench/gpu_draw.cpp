// The cost the device layer adds to a draw: 2,000 indexed 6-vertex fans a
// frame with a texture change every 10th draw, once through the engine's
// SetTextureCached and the OpenGL Gpu, once as the same GL calls made
// straight, in the same binary and context. The engine path should stay
// within 1.25 times the straight one. Runs under a display (xvfb-run -a).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/gl_device.h"
#include "platform/sdl/gl_loader.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/sdl_window.h"

namespace {

constexpr int kDraws = 2000;
constexpr int kTextures = 4;

class SilentDialogs final : public plat::Dialogs {
 public:
  // A string_view need not end in a zero byte, so the length goes to printf as the precision.
  void Alert(std::string_view text) override { std::fprintf(stderr, "alert: %.*s\n", int(text.size()), text.data()); }
  void ShowQueued() override {}
};

// Both benchmarks pass this layout's stride as a literal 24: position at byte 0, colour at 12,
// texture coordinates at 16. A changed field means changing those numbers too.
struct V {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// A small fan of four triangles around the centre, in clip space.
void Fan(V (&v)[6]) {
  const float s = 0.02f;
  v[0] = {0, 0, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f};
  v[1] = {-s, s, 0.5f, 0xFFFF0000u, 0, 0};
  v[2] = {s, s, 0.5f, 0xFF00FF00u, 1, 0};
  v[3] = {s, -s, 0.5f, 0xFF0000FFu, 1, 1};
  v[4] = {-s, -s, 0.5f, 0xFFFFFF00u, 0, 1};
  // Repeating the first corner closes the fan: a centre and five rim vertices give 6 - 2 = 4
  // triangles.
  v[5] = v[1];
}

struct Env {
  // Stays false through each early return of the constructor and turns true after the last upload,
  // so the benchmarks skip on a partly built environment.
  bool ok = false;
  plat::sdl::SdlWindow window;
  plat::sdl::SdlSystem system;
  plat::PosixFileSystem files;
  SilentDialogs dialogs;
  std::unique_ptr<plat::sdl::GlDevice> gpu;
  plat::TextureId textures[kTextures] = {};
  plat::BufferId vb = 0, ib = 0;

  Env() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // SDL reads the GL attributes when it creates the window, so they must be set before Open.
    plat::sdl::SetGlWindowAttributes();
    plat::WindowParams p;
    p.title = "gpu bench";
    p.client_w = 640;
    p.client_h = 480;
    if (window.Open(p) != plat::Status::Ok) return;
    gpu = std::make_unique<plat::sdl::GlDevice>(&window);
    plat::Platform platform;
    platform.system = &system;
    platform.files = &files;
    platform.window = &window;
    platform.dialogs = &dialogs;
    platform.gpu = gpu.get();
    plat::InstallPlatform(platform);
    BuildSettingsPath();
    if (!CreateD3DDevice(640, 480, 1)) return;
    InitRenderState();
    SetFogEnable(0);
    Mat4 id;
    plat::MatIdentity(id);
    gpu->SetTransform(plat::Slot::Projection, id);
    for (plat::TextureId& t : textures)
      if (gpu->CreateTexture(64, 64, t) != plat::Status::Ok) return;
    V v[6];
    Fan(v);
    const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    void* mem = nullptr;
    if (gpu->CreateVertexBuffer(sizeof v, plat::BufferUse::Static, vb) != plat::Status::Ok ||
        gpu->LockBuffer(vb, plat::LockMode::Discard, mem) != plat::Status::Ok)
      return;
    std::memcpy(mem, v, sizeof v);
    gpu->UnlockBuffer(vb);
    if (gpu->CreateIndexBuffer16(6, ib) != plat::Status::Ok ||
        gpu->LockBuffer(ib, plat::LockMode::Discard, mem) != plat::Status::Ok)
      return;
    std::memcpy(mem, idx, sizeof idx);
    gpu->UnlockBuffer(ib);
    ok = true;
  }
  ~Env() {
    // Teardown runs against the order of construction: the engine's device state, then the GL
    // device, then the window it was given. The window is released by hand because member
    // destructors run after this body, when SDL_Quit has already happened.
    ReleaseD3D();
    gpu.reset();
    window.Release();
    SDL_Quit();
  }
};

Env& GetEnv() {
  // Built on the first call and kept until exit, so whichever benchmark runs first pays for the
  // set-up, outside its timed loop.
  static Env env;
  return env;
}

void BM_EngineFans(benchmark::State& state) {
  Env& e = GetEnv();
  if (!e.ok) {
    state.SkipWithError("no display or no OpenGL device");
    return;
  }
  plat::Gpu& d = *e.gpu;
  for (auto _ : state) {
    d.Clear(0xFF000000u, 1.0f);
    d.BeginFrame();
    d.BindVertexBuffer(e.vb, 24);
    d.BindIndexBuffer(e.ib);
    for (int i = 0; i < kDraws; ++i) {
      // Called for each draw, changed or not, so the time includes the calls that repeat a
      // texture. Draws 0 to 9 use texture 0, 10 to 19 texture 1, and 40 to 49 texture 0 again.
      SetTextureCached(0, e.textures[(i / 10) % kTextures]);
      d.DrawIndexed(plat::Prim::TriangleFan, 0, 6, 0, 4);
    }
    d.EndFrame();
    // Waits until GL has finished the frame; without it an iteration could end with its draws
    // still queued.
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_EngineFans)->Unit(benchmark::kMillisecond);

// The same frame as GL calls made straight, with objects of its own.
void BM_StraightGlFans(benchmark::State& state) {
  // The GL calls below need a current context, and this function creates none itself.
  Env& e = GetEnv();
  if (!e.ok) {
    state.SkipWithError("no display or no OpenGL device");
    return;
  }
  plat::sdl::GlFunctions gl;
  plat::sdl::GlFeatures features;
  if (plat::sdl::LoadGlFunctions(gl, features) != plat::Status::Ok) {
    state.SkipWithError("GL entry points missing");
    return;
  }
  GLuint tex[kTextures];
  glGenTextures(kTextures, tex);
  const std::vector<uint8_t> zero(64 * 64 * 4, 0);
  for (GLuint t : tex) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // There is just level 0, so the level range ends there and the filters use no mipmaps; GL's
    // default minifying filter would expect a full chain.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
  }
  V v[6];
  Fan(v);
  const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  GLuint buf[2];
  gl.GenBuffers(2, buf);
  gl.BindBuffer(GL_ARRAY_BUFFER, buf[0]);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[1]);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 24, nullptr);
  // With a buffer bound to GL_ARRAY_BUFFER the pointer is a byte offset into it. GL_BGRA matches
  // the packed colour on a little-endian machine: 0xFFFF0000 lies in memory as 00 00 FF FF, which
  // reads as opaque red.
  glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 24, reinterpret_cast<const void*>(12));
  glTexCoordPointer(2, GL_FLOAT, 24, reinterpret_cast<const void*>(16));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kDraws; ++i) {
      // Binds on change alone, 200 times in 2,000 draws. The last group uses texture 199 % 4 = 3,
      // so the next frame's first bind is a real change as well.
      if (i % 10 == 0) glBindTexture(GL_TEXTURE_2D, tex[(i / 10) % kTextures]);
      glDrawElements(GL_TRIANGLE_FAN, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl.DeleteBuffers(2, buf);
  glDeleteTextures(kTextures, tex);
}
BENCHMARK(BM_StraightGlFans)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
