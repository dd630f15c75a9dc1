// The OpenGL device on a 64x48 window: what only real GL can show beyond the
// engine's set-up frame (equal depths, additive and multiplying blends,
// wrapping against clamping, wireframe, textured point sprites), the state
// re-applied after Present, buffers, locked textures and misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "real/gpu/gl_harness.h"

namespace {

using plat::Status;
using testgl::Near;
using testgl::PixelAt;
using testgl::Rgb;

struct V {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// A quad in clip space (identity transforms): top-left, top-right,
// bottom-right, bottom-left, clockwise on screen.
void Quad(V (&q)[4], float x0, float y0, float x1, float y1, float z, uint32_t c, float u0 = 0, float u1 = 1) {
  q[0] = {x0, y1, z, c, u0, 0};
  q[1] = {x1, y1, z, c, u1, 0};
  q[2] = {x1, y0, z, c, u1, 1};
  q[3] = {x0, y0, z, c, u0, 1};
}

class GlSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GL_OPEN_OR_SKIP(h_, 64, 48);
    plat::DeviceParams p;
    p.width = 64;
    p.height = 48;
    p.windowed = true;
    p.back_format = plat::PixelFormat::X8R8G8B8;
    ASSERT_EQ(gpu().Create(0, p), Status::Ok) << plat::LastErrorText();
    // The engine's fixed states, with identity transforms: vertices in clip space.
    gpu().SetDepth(plat::Depth::ZBuffer);
    gpu().SetBlend(plat::Blend::SrcAlpha, plat::Blend::InvSrcAlpha);
    gpu().SetBlendEnable(false);
    gpu().SetSamplerFilter(plat::Filter::Point, plat::Filter::Point);
    gpu().SetModulate();
    gpu().SetLighting(false);
    gpu().SetLayout(plat::Layout::PosColorUv);
  }
  plat::sdl::GlDevice& gpu() { return *h_.gpu; }

  plat::Image Frame() {
    plat::Image img;
    EXPECT_EQ(gpu().ReadBackBuffer(img), Status::Ok);
    return img;
  }

  plat::TextureId Texture2x2(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
    plat::Image img;
    img.width = img.height = 2;
    img.pitch = 8;
    img.bytes.resize(16);
    const uint32_t px[4] = {tl, tr, bl, br};
    std::memcpy(img.bytes.data(), px, 16);  // little-endian ARGB is B, G, R, A in memory
    plat::TextureId id = 0;
    EXPECT_EQ(gpu().CreateTextureFromImage(img, id), Status::Ok);
    return id;
  }

  testgl::GlHarness h_;
};

TEST_F(GlSmokeTest, EqualDepthPassesAndBlendsAddAndMultiply) {
  V q[4];
  ASSERT_EQ(gpu().Clear(0xFF404040u, 1.0f), Status::Ok);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  // Left third: a second quad at the same depth wins (LESSEQUAL).
  Quad(q, -1, -1, -0.4f, 1, 0.5f, 0xFFFF0000u);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  Quad(q, -1, -1, -0.4f, 1, 0.5f, 0xFF00FF00u);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  // Middle: One/One adds to the clear colour.
  gpu().SetBlendEnable(true);
  gpu().SetBlend(plat::Blend::One, plat::Blend::One);
  Quad(q, -0.3f, -1, 0.3f, 1, 0.5f, 0xFF203040u);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  // Right: Zero/SrcColor multiplies it.
  gpu().SetBlend(plat::Blend::Zero, plat::Blend::SrcColor);
  Quad(q, 0.4f, -1, 1, 1, 0.5f, 0xFF80FF00u);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  gpu().SetBlendEnable(false);
  ASSERT_EQ(gpu().EndFrame(), Status::Ok);
  // Before Present the read-back is the frame just drawn.
  const plat::Image img = Frame();
  EXPECT_TRUE(Near(PixelAt(img, 8, 24), {0, 255, 0}, 2));
  EXPECT_TRUE(Near(PixelAt(img, 32, 24), {0x60, 0x70, 0x80}, 2));
  EXPECT_TRUE(Near(PixelAt(img, 56, 24), {0x20, 0x40, 0}, 2));
}

TEST_F(GlSmokeTest, WrapRepeatsAndClampShowsTheEdgeTexel) {
  // Left column red, right column blue; u = 1.25 is texel 0 again under Wrap
  // and the last texel under Clamp.
  const plat::TextureId tex = Texture2x2(0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu);
  V q[4];
  ASSERT_EQ(gpu().Clear(0xFF000000u, 1.0f), Status::Ok);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  ASSERT_EQ(gpu().BindTexture(tex), Status::Ok);
  gpu().SetAddress(plat::Address::Wrap, plat::Address::Wrap);
  Quad(q, -1, 0, 1, 1, 0.5f, 0xFFFFFFFFu, 1.0f, 1.5f);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  gpu().SetAddress(plat::Address::Clamp, plat::Address::Clamp);
  Quad(q, -1, -1, 1, 0, 0.5f, 0xFFFFFFFFu, 1.0f, 1.5f);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  ASSERT_EQ(gpu().EndFrame(), Status::Ok);
  const plat::Image img = Frame();
  EXPECT_TRUE(Near(PixelAt(img, 32, 12), {255, 0, 0}, 2)) << "wrap";
  EXPECT_TRUE(Near(PixelAt(img, 32, 36), {0, 0, 255}, 2)) << "clamp";
  gpu().ReleaseTexture(tex);
}

TEST_F(GlSmokeTest, WireframeLeavesTheInsideUntouched) {
  V t[3] = {{-0.9f, 0.9f, 0.5f, 0xFFFFFFFFu, 0, 0}, {0.9f, -0.9f, 0.5f, 0xFFFFFFFFu, 0, 0},
            {-0.9f, -0.9f, 0.5f, 0xFFFFFFFFu, 0, 0}};
  ASSERT_EQ(gpu().Clear(0xFF102030u, 1.0f), Status::Ok);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  gpu().SetFill(plat::Fill::Wireframe);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 1, t, 24), Status::Ok);
  gpu().SetFill(plat::Fill::Solid);
  ASSERT_EQ(gpu().EndFrame(), Status::Ok);
  const plat::Image img = Frame();
  EXPECT_TRUE(Near(PixelAt(img, 16, 32), {0x10, 0x20, 0x30}, 2)) << "inside";
  int edge = 0;  // the left edge runs down column 3
  for (int y = 8; y < 40; ++y) edge += PixelAt(img, 3, y).r == 255 ? 1 : 0;
  EXPECT_GT(edge, 20);
}

TEST_F(GlSmokeTest, PointSpritesAreTexturedTopDown) {
  // Top row red, bottom row blue: the sprite's v = 0 is its top.
  const plat::TextureId tex = Texture2x2(0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu);
  plat::Mat4 proj;
  plat::MatProjectionFovLH(proj, 1.0471976f, 64.0f / 48.0f, 0.1f, 100.0f);
  gpu().SetTransform(plat::Slot::Projection, proj);
  gpu().SetLayout(plat::Layout::PosColor);
  gpu().SetPointSprite(true);
  gpu().SetPointScaleEnable(true);
  gpu().SetPointSizeMin(0.0f);
  gpu().SetPointScale(0, 0, 1);
  gpu().SetPointSize(0.2f);
  struct P {
    float x, y, z;
    uint32_t c;
  } point = {0, 0, 0.5f, 0xFFFFFFFFu};  // 0.5 away: 48 × 0.2 / 0.5 = 19.2 px
  ASSERT_EQ(gpu().Clear(0xFF000000u, 1.0f), Status::Ok);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  ASSERT_EQ(gpu().BindTexture(tex), Status::Ok);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::Points, 1, &point, 16), Status::Ok);
  ASSERT_EQ(gpu().EndFrame(), Status::Ok);
  const plat::Image img = Frame();
  EXPECT_TRUE(Near(PixelAt(img, 32, 19), {255, 0, 0}, 2)) << "upper half";
  EXPECT_TRUE(Near(PixelAt(img, 32, 28), {0, 0, 255}, 2)) << "lower half";
  int across = 0;
  for (int x = 0; x < 64; ++x) across += PixelAt(img, x, 19).r > 128 ? 1 : 0;
  EXPECT_NEAR(across, 19, 2);
  gpu().ReleaseTexture(tex);
}

TEST_F(GlSmokeTest, PresentKeepsTheFrameAndTheGameState) {
  V q[4];
  Quad(q, -1, -1, 1, 1, 0.5f, 0xFF202020u);
  gpu().SetBlendEnable(true);
  gpu().SetBlend(plat::Blend::One, plat::Blend::One);
  gpu().SetCull(plat::Cull::Clockwise);  // the quad is clockwise: culled
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(gpu().Clear(0xFF404040u, 1.0f), Status::Ok);
    ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
    ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
    gpu().SetCull(plat::Cull::None);
    ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
    gpu().SetCull(plat::Cull::Clockwise);
    ASSERT_EQ(gpu().EndFrame(), Status::Ok);
    // The Present quad forces fill, cull and blend of its own; the second
    // frame must get the game's again.
    ASSERT_EQ(gpu().Present(), Status::Ok);
    const plat::Image img = Frame();
    EXPECT_TRUE(Near(PixelAt(img, 10, 10), {0x60, 0x60, 0x60}, 2));
  }
}

TEST_F(GlSmokeTest, BuffersAndLockedTexturesDraw) {
  plat::BufferId vb = 0, ib = 0;
  ASSERT_EQ(gpu().CreateVertexBuffer(4 * 24, plat::BufferUse::Dynamic, vb), Status::Ok);
  ASSERT_EQ(gpu().CreateIndexBuffer16(4, ib), Status::Ok);
  void* p = nullptr;
  V q[4];
  Quad(q, -1, -1, 0, 1, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(gpu().LockBuffer(vb, plat::LockMode::Discard, p), Status::Ok);
  EXPECT_EQ(gpu().LockBuffer(vb, plat::LockMode::Discard, p), Status::InvalidCall);
  std::memcpy(p, q, sizeof q);
  ASSERT_EQ(gpu().UnlockBuffer(vb), Status::Ok);
  const uint16_t idx[4] = {0, 1, 2, 3};
  ASSERT_EQ(gpu().LockBuffer(ib, plat::LockMode::Keep, p), Status::Ok);
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(gpu().UnlockBuffer(ib), Status::Ok);

  plat::TextureId tex = 0;
  ASSERT_EQ(gpu().CreateTexture(2, 2, tex), Status::Ok);
  plat::Locked l;
  ASSERT_EQ(gpu().LockTexture(tex, l), Status::Ok);
  EXPECT_EQ(l.bits[0], 0);  // created cleared
  for (int i = 0; i < 16; i += 4) l.bits[i] = 0, l.bits[i + 1] = 0xC0, l.bits[i + 2] = 0, l.bits[i + 3] = 0xFF;
  ASSERT_EQ(gpu().UnlockTexture(tex), Status::Ok);

  ASSERT_EQ(gpu().Clear(0xFF000000u, 1.0f), Status::Ok);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  ASSERT_EQ(gpu().BindTexture(tex), Status::Ok);
  ASSERT_EQ(gpu().BindVertexBuffer(vb, 24), Status::Ok);
  ASSERT_EQ(gpu().BindIndexBuffer(ib), Status::Ok);
  ASSERT_EQ(gpu().DrawIndexed(plat::Prim::TriangleFan, 0, 4, 0, 2), Status::Ok);
  // Right half, from client memory: the vertex buffer is unbound afterwards.
  ASSERT_EQ(gpu().BindTexture(0), Status::Ok);
  Quad(q, 0, -1, 1, 1, 0.5f, 0xFFFF00FFu);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::Ok);
  EXPECT_EQ(gpu().DrawIndexed(plat::Prim::TriangleFan, 0, 4, 0, 2), Status::InvalidCall);
  EXPECT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 16), Status::InvalidCall);
  ASSERT_EQ(gpu().EndFrame(), Status::Ok);
  EXPECT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, q, 24), Status::InvalidCall);
  const plat::Image img = Frame();
  EXPECT_TRUE(Near(PixelAt(img, 16, 24), {0, 0xC0, 0}, 2)) << "indexed, textured";
  EXPECT_TRUE(Near(PixelAt(img, 48, 24), {255, 0, 255}, 2)) << "user pointer";
  gpu().ReleaseTexture(tex);
  EXPECT_EQ(gpu().BindTexture(tex), Status::InvalidCall);
  gpu().ReleaseBuffer(vb);
  gpu().ReleaseBuffer(ib);
  EXPECT_EQ(gpu().BindVertexBuffer(vb, 24), Status::InvalidCall);
}

}  // namespace
