// Model drawing on the real backend: a flat-shaded, two-sided model drawn
// once as one fan per polygon and once as one triangle list per material
// gives exactly the same pixels. Exit code 77 (skipped) without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/mesh_buffer.h"
#include "assets/model_part.h"
#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_system.h"
#include "real/gpu/engine_gl_fixture.h"
#include "support/mod2_writer.h"

namespace {

constexpr int kW = 160, kH = 120;
constexpr uint32_t kClear = 0xFF202020u;

// A cube with two open faces, every face flat-shaded and two-sided, a
// different colour on every vertex, and a hexagon fan: the inside shows
// through the openings.
testsupport::Mod2LayerSpec OpenBox() {
  testsupport::Mod2LayerSpec l = testsupport::CubeLayer(1.0f, 0xFFFFFFFFu, 3);
  for (size_t i = 0; i < l.vertices.size(); ++i)
    l.vertices[i].colour = 0xFF000000u | static_cast<uint32_t>((i * 0x3F1D7Bu + 0x405060u) & 0xFFFFFFu);
  l.materials[0].polygons.erase(l.materials[0].polygons.begin());  // the -z face
  l.materials[1].polygons.erase(l.materials[1].polygons.begin() + 1);  // the +y face
  testsupport::Mod2PolygonSpec hexagon;
  const int first = static_cast<int>(l.vertices.size());
  for (int k = 0; k < 6; ++k) {
    testsupport::Mod2VertexSpec v;
    v.group = 8 + k;
    const float a = 1.0471976f * static_cast<float>(k);
    v.x = 2.2f + 0.8f * std::cos(a);
    v.y = 0.8f * std::sin(a);
    v.colour = 0xFF000000u | (0x20u << (4 * k));
    l.vertices.push_back(v);
    hexagon.indices.push_back(first + k);
  }
  l.materials[1].polygons.push_back(hexagon);
  for (auto& m : l.materials) {
    m.smooth = 0;
    m.two_sided = 1;
  }
  return l;
}

class ModelDrawRealTest : public testgl::EngineOnGlTest {
 protected:
  ModelDrawRealTest() : EngineOnGlTest(kW, kH) {}

  void TearDown() override {
    g_mesh_draw_mode = MeshDrawMode{};
    part_.Release();
    EngineOnGlTest::TearDown();
  }

  plat::Image Render(uint8_t per_polygon) {
    g_mesh_draw_mode.per_polygon_fans = per_polygon;
    plat::Gpu& d = *g_d3d.device;
    EXPECT_EQ(d.Clear(kClear, 1.0f), plat::Status::Ok);
    EXPECT_EQ(d.BeginFrame(), plat::Status::Ok);
    SetFogEnable(0);
    plat::MatLookAtLH(g_d3d.camera_view, {1.5f, 2.5f, -5.0f}, {0.8f, 0.0f, 0.0f}, {0, 1, 0});
    d.SetTransform(plat::Slot::View, g_d3d.camera_view);
    Mat4 turn;
    plat::MatRotationY(turn, 0.5f);
    part_.SetWorldMatrix(&turn);
    EXPECT_EQ(part_.Draw(), 1);
    EXPECT_EQ(d.EndFrame(), plat::Status::Ok);
    plat::Image img;
    EXPECT_EQ(d.ReadBackBuffer(img), plat::Status::Ok);
    return img;
  }

  CModelPart part_;
};

TEST_F(ModelDrawRealTest, TriangleListsDrawTheSamePixelsAsFans) {
  ASSERT_EQ(CreateD3DDevice(kW, kH, 1), 1) << (dialogs_.shown.empty() ? "" : dialogs_.shown.back());
  InitRenderState();
  {
    const std::string bytes = testsupport::OneLayer(OpenBox()).Bytes();
    std::FILE* f = std::fopen("box.mod", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  ASSERT_EQ(part_.LoadMod2("box.mod", 0), 1) << (dialogs_.shown.empty() ? "" : dialogs_.shown.back());
  const plat::Image fans = Render(1);
  const plat::Image lists = Render(0);
  ASSERT_EQ(fans.width, kW);
  ASSERT_EQ(lists.height, kH);
  ASSERT_EQ(fans.bytes.size(), lists.bytes.size());
  int differing = 0, drawn = 0;
  std::vector<uint32_t> colours;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const testgl::Rgb a = testgl::PixelAt(fans, x, y), b = testgl::PixelAt(lists, x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
      if (a.r != 0x20 || a.g != 0x20 || a.b != 0x20) {
        ++drawn;
        const uint32_t c = static_cast<uint32_t>(a.r << 16 | a.g << 8 | a.b);
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, kW * kH / 10);      // the model covers a good part of the picture
  EXPECT_GE(colours.size(), 10u);      // in many flat triangles of their own colour
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front();
}

}  // namespace
