// The engine's own device set-up on the real backend: a 640x480 windowed
// device made by CreateD3DDevice, InitRenderState, and one frame drawn
// through the engine's helpers, checked by pixel in the screenshot file and
// in the read-back after Present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/screenshot.h"
#include "engine/settings.h"
#include "real/gpu/engine_gl_fixture.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_system.h"
#include "support/image_writers.h"

namespace {

using testgl::Near;
using testgl::Rgb;

// Message boxes would block under Xvfb: the test records them instead.
struct V {  // PosColorUv
  float x, y, z;
  uint32_t color;
  float u, v;
};
struct P {  // PosColor
  float x, y, z;
  uint32_t color;
};

constexpr uint32_t kClear = 0xFF336699u;
const Rgb kClearRgb = {0x33, 0x66, 0x99};

class DeviceSmokeTest : public testgl::EngineOnGlTest {
 protected:
  DeviceSmokeTest() : EngineOnGlTest(640, 480) {}

  // Pixel column and row (from the top) of a world point under the camera
  // and the set-up projection.
  static void ToPixel(const Vec3& world, int& x, int& y) {
    Mat4 vp;
    plat::MatMultiply(vp, g_d3d.camera_view, g_d3d.projection);
    Vec3 ndc;
    Vec3TransformCoord(ndc, world, vp);
    x = static_cast<int>((ndc.x + 1.0f) * 0.5f * 640.0f);
    y = static_cast<int>((1.0f - ndc.y) * 0.5f * 480.0f);
  }

};

// A quad as a fan: top-left, top-right, bottom-right, bottom-left (clockwise
// on screen), in the plane z.
void Quad(V (&q)[4], float x0, float y0, float x1, float y1, float z, uint32_t c) {
  q[0] = {x0, y1, z, c, 0, 0};
  q[1] = {x1, y1, z, c, 1, 0};
  q[2] = {x1, y0, z, c, 1, 1};
  q[3] = {x0, y0, z, c, 0, 1};
}

TEST_F(DeviceSmokeTest, TheSetUpDrawsTheExpectedPicture) {
  // The 2x2 texture: red, green / blue, white.
  testsupport::Picture tex(2, 2);
  tex.at(0, 0) = {255, 0, 0};
  tex.at(1, 0) = {0, 255, 0};
  tex.at(0, 1) = {0, 0, 255};
  tex.at(1, 1) = {255, 255, 255};
  testsupport::WriteBytes("tex.bmp", testsupport::WriteBmp(tex, {}));

  ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1) << (dialogs_.shown.empty() ? "" : dialogs_.shown.back());
  InitRenderState();
  plat::Gpu& d = *g_d3d.device;
  plat::TextureId texture = 0;
  ASSERT_EQ(plat::LoadTextureFile(d, files_, "tex.bmp", texture), plat::Status::Ok);

  ASSERT_EQ(d.Clear(kClear, 1.0f), plat::Status::Ok);
  ASSERT_EQ(d.BeginFrame(), plat::Status::Ok);
  plat::MatLookAtLH(g_d3d.camera_view, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  d.SetTransform(plat::Slot::View, g_d3d.camera_view);
  SetFogEnable(0);

  V q[4];
  // Textured fan, modulated by the vertex colour.
  Quad(q, -7, 1, -3, 5, 0, 0xFFFF8040u);
  ASSERT_EQ(SetTextureCached(0, texture), 1);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 2, q, 24), plat::Status::Ok);
  ASSERT_EQ(SetTextureCached(0, 0), 1);

  // Half-transparent red over the clear colour.
  Quad(q, -7, -5, -3, -1, 0, 0x80FF0000u);
  d.SetBlendEnable(true);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 2, q, 24), plat::Status::Ok);
  d.SetBlendEnable(false);

  // Culling: clockwise on screen is drawn, its counter-clockwise twin is not,
  // and with culling off the twin shows.
  auto tri = [](float cx, float cy, bool clockwise, V (&t)[3]) {
    const uint32_t c = 0xFFFFFF00u;
    t[0] = {cx, cy + 1, 0, c, 0, 0};
    t[1] = {clockwise ? cx + 1 : cx - 1, cy - 1, 0, c, 0, 0};
    t[2] = {clockwise ? cx - 1 : cx + 1, cy - 1, 0, c, 0, 0};
  };
  V t[3];
  SetCullNone(0);
  tri(-1.5f, 4, true, t);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 1, t, 24), plat::Status::Ok);
  tri(1.5f, 4, false, t);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 1, t, 24), plat::Status::Ok);
  SetCullNone(1);
  tri(1.5f, 0.5f, false, t);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 1, t, 24), plat::Status::Ok);
  SetCullNone(0);

  // Flat shading: fan triangle i takes vertex i + 1's colour.
  V fan[4] = {{-2.5f, -5, 0, 0xFFFFFFFFu, 0, 0}, {-2.5f, -2, 0, 0xFFFF0000u, 0, 0},
              {-0.5f, -2, 0, 0xFF00FF00u, 0, 0}, {-0.5f, -5, 0, 0xFF0000FFu, 0, 0}};
  d.SetShade(plat::Shade::Flat);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 2, fan, 24), plat::Status::Ok);
  d.SetShade(plat::Shade::Gouraud);

  // Linear fog from 10 to 50 in blue, over a white quad 30 away.
  SetFogStart(10.0f);
  SetFogEnd(50.0f);
  SetFogColor(0xFF0000FFu);
  SetFogEnable(1);
  Quad(q, 10, 6, 16, 12, 20, 0xFFFFFFFFu);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 2, q, 24), plat::Status::Ok);
  SetFogEnable(0);

  // A point sprite of size 0.2 with scale (0, 0, 1), 4 away: 480 × 0.2 / 4 = 24 px.
  const Vec3 sprite_at = {-0.23f, 0.154f, -6.0f};
  P point = {sprite_at.x, sprite_at.y, sprite_at.z, 0xFFFFFF00u};
  d.SetLayout(plat::Layout::PosColor);
  d.SetPointSprite(true);
  d.SetPointScaleEnable(true);
  d.SetPointSizeMin(0.0f);
  d.SetPointScale(0.0f, 0.0f, 1.0f);
  d.SetPointSize(0.2f);
  ASSERT_EQ(d.DrawUser(plat::Prim::Points, 1, &point, 16), plat::Status::Ok);
  d.SetLayout(plat::Layout::PosColorUv);
  d.SetPointSprite(false);
  d.SetPointScaleEnable(false);

  // The 2D layer: layout pixel (480, 120) (y up), 64x32 px, in layout units.
  SetZBuffer(0);
  d.SetTransform(plat::Slot::View, g_d3d.view_2d);
  d.SetTransform(plat::Slot::Projection, g_d3d.fixed_projection);
  d.SetTransform(plat::Slot::World, g_d3d.identity_world);
  Quad(q, 48.0f, 8.8f, 54.4f, 12.0f, 0, 0xFF00FF00u);
  ASSERT_EQ(d.DrawUser(plat::Prim::TriangleFan, 2, q, 24), plat::Status::Ok);
  SetZBuffer(1);
  ASSERT_EQ(d.EndFrame(), plat::Status::Ok);

  // The screenshot file (rows bottom-up), then the read-back after Present.
  ASSERT_EQ(ScreenShot(), 1) << (dialogs_.shown.empty() ? "" : dialogs_.shown.back());
  const testsupport::Bytes bmp = testsupport::ReadBytes("screenshot/" + g_last_screenshot_name);
  ASSERT_EQ(bmp.size(), 54u + 1920 * 480);
  ASSERT_EQ(d.Present(), plat::Status::Ok);
  plat::Image frame;
  ASSERT_EQ(d.ReadBackBuffer(frame), plat::Status::Ok);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  ASSERT_EQ(frame.format, plat::PixelFormat::X8R8G8B8);
  auto from_bmp = [&](int x, int y) {
    const size_t at = 54 + static_cast<size_t>(479 - y) * 1920 + static_cast<size_t>(x) * 3;
    return Rgb{bmp[at + 2], bmp[at + 1], bmp[at]};
  };

  struct Probe {
    const char* name;
    Vec3 world;  // or, with `pixel`, the pixel itself
    bool pixel;
    Rgb want;
    int tol;
  };
  const Probe probes[] = {
      {"clear colour, corner", {635, 475, 0}, true, kClearRgb, 2},
      {"clear colour, top-left", {2, 2, 0}, true, kClearRgb, 2},
      {"texel red", {-6, 4, 0}, false, {255, 0, 0}, 4},
      {"texel green", {-4, 4, 0}, false, {0, 128, 0}, 4},
      {"texel blue", {-6, 2, 0}, false, {0, 0, 64}, 4},
      {"texel white", {-4, 2, 0}, false, {255, 128, 64}, 4},
      {"alpha blend", {-5, -3, 0}, false, {153, 51, 76}, 2},
      {"clockwise drawn", {-1.5f, 3.6f, 0}, false, {255, 255, 0}, 2},
      {"counter-clockwise culled", {1.5f, 3.6f, 0}, false, kClearRgb, 2},
      {"counter-clockwise without culling", {1.5f, 0.1f, 0}, false, {255, 255, 0}, 2},
      {"flat triangle 0", {-2.0f, -2.5f, 0}, false, {255, 0, 0}, 2},
      {"flat triangle 1", {-1.0f, -4.5f, 0}, false, {0, 255, 0}, 2},
      {"fog halfway", {13, 9, 20}, false, {128, 128, 255}, 2},
      {"2D inside left", {480, 375, 0}, true, {0, 255, 0}, 2},
      {"2D outside left", {479, 375, 0}, true, kClearRgb, 2},
      {"2D inside right", {543, 375, 0}, true, {0, 255, 0}, 2},
      {"2D outside right", {544, 375, 0}, true, kClearRgb, 2},
      {"2D inside top", {510, 360, 0}, true, {0, 255, 0}, 2},
      {"2D outside top", {510, 359, 0}, true, kClearRgb, 2},
      {"2D inside bottom", {510, 391, 0}, true, {0, 255, 0}, 2},
      {"2D outside bottom", {510, 392, 0}, true, kClearRgb, 2},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    int x = static_cast<int>(p.world.x), y = static_cast<int>(p.world.y);
    if (!p.pixel) ToPixel(p.world, x, y);
    EXPECT_TRUE(Near(testgl::PixelAt(frame, x, y), p.want, p.tol)) << "read-back at " << x << "," << y;
    EXPECT_TRUE(Near(from_bmp(x, y), p.want, p.tol)) << "screenshot at " << x << "," << y;
  }

  // The sprite's extent across its centre, in both directions.
  int cx = 0, cy = 0;
  ToPixel(sprite_at, cx, cy);
  auto run = [&](int dx, int dy) {
    int n = 0;
    for (int i = -40; i <= 40; ++i) {
      const Rgb c = testgl::PixelAt(frame, cx + i * dx, cy + i * dy);
      n += (c.r == 255 && c.g == 255 && c.b < 40) ? 1 : 0;
    }
    return n;
  };
  EXPECT_NEAR(run(1, 0), 24, 2);
  EXPECT_NEAR(run(0, 1), 24, 2);
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front();
  ReleaseTextureCached(texture);
}

}  // namespace
