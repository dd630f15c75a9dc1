// The recording device keeps the Gpu contract: misuse is INVALID_CALL and a
// logged fault, draws are recorded with their state, scripts fail calls and
// drop state, and live objects are counted.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/headless_gpu.h"
#include "platform/image.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using plat::Status;
using plat::headless::GpuOp;
using testsupport::Headless;

// Exercises the recording graphics device, which draws nothing but checks each call and keeps what
// it was given. The fixture creates a 64 by 48 device on the shared Headless() object, and the
// tests set state, open a frame, bind buffers and draw, then read the recorded draws, faults and
// state. A draw needs an open frame and a layout whose stride matches its vertices. This vertex
// takes 24 bytes, the stride passed throughout.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

class HeadlessGpuTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    CreateDevice();
  }
  // Also called from a test body after Reset. The ASSERT then leaves only this helper, not the
  // test that called it.
  static void CreateDevice() {
    plat::DeviceParams p;
    p.width = 64;
    p.height = 48;
    p.back_format = plat::PixelFormat::X8R8G8B8;
    ASSERT_EQ(gpu().Create(0, p), Status::Ok);
  }
  // Static, so the lambdas in the tables can reach the device without a capture and still convert
  // to plain function pointers.
  static plat::headless::HeadlessGpu& gpu() { return Headless().gpu; }

  // A vertex buffer of n vertices and an index buffer holding `indices`.
  void MakeMesh(uint32_t n, std::vector<uint16_t> indices, plat::BufferId& vb, plat::BufferId& ib) {
    // The vertices are never filled in: the tests that use this mesh depend only on how many fit,
    // at 24 bytes each.
    ASSERT_EQ(gpu().CreateVertexBuffer(n * 24, plat::BufferUse::Static, vb), Status::Ok);
    ASSERT_EQ(gpu().CreateIndexBuffer16(static_cast<uint32_t>(indices.size()), ib), Status::Ok);
    void* p = nullptr;
    ASSERT_EQ(gpu().LockBuffer(ib, plat::LockMode::Discard, p), Status::Ok);
    std::memcpy(p, indices.data(), indices.size() * 2);
    ASSERT_EQ(gpu().UnlockBuffer(ib), Status::Ok);
  }

  Vertex quad_[4] = {{0, 0, 0, 0xFF0000FF, 0, 0}, {1, 0, 0, 0xFF00FF00, 1, 0}, {1, 1, 0, 0xFFFF0000, 1, 1},
                     {0, 1, 0, 0xFFFFFFFF, 0, 1}};
};

TEST_F(HeadlessGpuTest, DrawMisuseIsInvalid) {
  struct Case {
    const char* name;
    void (*arrange)();
    Status (*draw)(const void*);
  };
  // A fan of 2 triangles reads 4 vertices, exactly the 96 bytes of quad_.
  auto user = [](const void* v) { return gpu().DrawUser(plat::Prim::TriangleFan, 2, v, 24); };
  const Case cases[] = {
      {"outside a frame", [] { gpu().SetLayout(plat::Layout::PosColorUv); }, user},
      {"before a layout", [] { gpu().BeginFrame(); }, user},
      {"stride of another layout",
       [] {
         gpu().BeginFrame();
         gpu().SetLayout(plat::Layout::PosColor);
       },
       user},
      {"no primitives",
       [] {
         gpu().BeginFrame();
         gpu().SetLayout(plat::Layout::PosColorUv);
       },
       [](const void* v) { return gpu().DrawUser(plat::Prim::TriangleFan, 0, v, 24); }},
      {"indexed without buffers",
       [] {
         gpu().BeginFrame();
         gpu().SetLayout(plat::Layout::PosColorUv);
       },
       [](const void*) { return gpu().DrawIndexed(plat::Prim::TriangleFan, 0, 4, 0, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the faults, draws and open frame of the case before. Without it the single fault
    // expected below would pile up from case to case.
    gpu().Reset();
    CreateDevice();
    c.arrange();
    EXPECT_EQ(c.draw(quad_), Status::InvalidCall);
    EXPECT_EQ(gpu().faults.size(), 1u);
    EXPECT_TRUE(gpu().draws.empty());
  }
  // A frame is open after this line in either case, since the arrange step of the last case has
  // already begun one.
  gpu().BeginFrame();
  EXPECT_EQ(gpu().BeginFrame(), Status::InvalidCall);  // nested
  EXPECT_EQ(gpu().EndFrame(), Status::Ok);
  EXPECT_EQ(gpu().EndFrame(), Status::InvalidCall);
}

TEST_F(HeadlessGpuTest, DrawsRecordTheirStateAndUserDrawsUnbindTheVertexBuffer) {
  plat::BufferId vb = 0, ib = 0;
  MakeMesh(4, {0, 1, 2, 3}, vb, ib);
  // State may be set before the frame begins; the draws inside it must still carry it.
  gpu().SetLayout(plat::Layout::PosColorUv);
  gpu().SetDepth(plat::Depth::Off);
  gpu().SetCull(plat::Cull::None);
  plat::Mat4 view;
  plat::MatTranslation(view, 1, 2, 3);
  gpu().SetTransform(plat::Slot::View, view);
  ASSERT_EQ(gpu().BeginFrame(), Status::Ok);
  ASSERT_EQ(gpu().BindVertexBuffer(vb, 24), Status::Ok);
  ASSERT_EQ(gpu().BindIndexBuffer(ib), Status::Ok);
  // The arguments are the lowest index, the vertex count, the first index to read and the number
  // of primitives.
  ASSERT_EQ(gpu().DrawIndexed(plat::Prim::TriangleFan, 0, 4, 0, 2), Status::Ok);
  ASSERT_EQ(gpu().DrawUser(plat::Prim::TriangleFan, 2, quad_, 24), Status::Ok);
  // The user-pointer draw cleared the stream: the next indexed draw must rebind.
  EXPECT_EQ(gpu().DrawIndexed(plat::Prim::TriangleFan, 0, 4, 0, 2), Status::InvalidCall);
  // The refused draw leaves no record, so only the indexed draw and the user draw are kept.
  ASSERT_EQ(gpu().draws.size(), 2u);
  const auto& indexed = gpu().draws[0];
  EXPECT_TRUE(indexed.indexed);
  EXPECT_EQ(indexed.indices, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(indexed.state.depth, plat::Depth::Off);
  EXPECT_EQ(indexed.state.cull, plat::Cull::None);
  // The translation sits in the fourth row of the matrix, so its z of 3 is at m[3][2].
  EXPECT_EQ(indexed.state.view.m[3][2], 3.0f);
  const auto& user = gpu().draws[1];
  // Checked first, so that the memcmp below stays inside the recorded bytes.
  ASSERT_EQ(user.vertices.size(), sizeof quad_);
  EXPECT_EQ(std::memcmp(user.vertices.data(), quad_, sizeof quad_), 0);
  EXPECT_EQ(user.state.vertex_buffer, vb);  // the snapshot is taken before the draw
  EXPECT_EQ(gpu().state.vertex_buffer, 0u);
  gpu().EndFrame();
  gpu().ReleaseBuffer(vb);
  gpu().ReleaseBuffer(ib);
}

TEST_F(HeadlessGpuTest, IndicesAreCheckedAgainstTheRangeAndBuffers) {
  struct Case {
    const char* name;
    std::vector<uint16_t> indices;
    uint32_t min, count, start, prims;
    Status want;
  };
  // Each draw reads 4 indices, and a lowest index of 2 with a count of 4 allows 2 to 5, so 1 and 6
  // are refused. With a count of 8, index 8 is within the range but past the buffer's vertices, 0
  // to 7. Starting at 1 would need a fifth index.
  const Case cases[] = {
      {"inside", {2, 3, 4, 5}, 2, 4, 0, 2, Status::Ok},
      {"below min_index", {1, 3, 4, 5}, 2, 4, 0, 2, Status::InvalidCall},
      {"at min + count", {2, 3, 4, 6}, 2, 4, 0, 2, Status::InvalidCall},
      {"past the vertex buffer", {2, 3, 4, 8}, 2, 8, 0, 2, Status::InvalidCall},
      {"past the index buffer", {2, 3, 4, 5}, 2, 4, 1, 2, Status::InvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::BufferId vb = 0, ib = 0;
    MakeMesh(8, c.indices, vb, ib);
    gpu().SetLayout(plat::Layout::PosColorUv);
    gpu().BeginFrame();
    gpu().BindVertexBuffer(vb, 24);
    gpu().BindIndexBuffer(ib);
    EXPECT_EQ(gpu().DrawIndexed(plat::Prim::TriangleFan, c.min, c.count, c.start, c.prims), c.want);
    // Closed in each round, because a nested BeginFrame in the next one would be refused.
    gpu().EndFrame();
    gpu().ReleaseBuffer(vb);
    gpu().ReleaseBuffer(ib);
  }
}

TEST_F(HeadlessGpuTest, LocksAndIdsAreChecked) {
  plat::TextureId t = 0;
  ASSERT_EQ(gpu().CreateTexture(4, 2, t), Status::Ok);
  plat::Locked l;
  ASSERT_EQ(gpu().LockTexture(t, l), Status::Ok);
  // Four texels of 4 bytes each make a row of 16.
  EXPECT_EQ(l.pitch, 16);
  EXPECT_EQ(gpu().LockTexture(t, l), Status::InvalidCall);
  // The refused second lock does not end the first, so the report still names the texture as
  // locked.
  EXPECT_NE(gpu().LeakReport().find("locked"), std::string::npos);
  l.bits[0] = 0x12;
  ASSERT_EQ(gpu().UnlockTexture(t), Status::Ok);
  EXPECT_EQ((*gpu().Pixels(t))[0], 0x12);
  EXPECT_EQ(gpu().UnlockTexture(t), Status::InvalidCall);
  ASSERT_EQ(gpu().BindTexture(t), Status::Ok);
  gpu().ReleaseTexture(t);
  EXPECT_EQ(gpu().state.texture, 0u);  // releasing the bound texture unbinds it
  EXPECT_EQ(gpu().BindTexture(t), Status::InvalidCall);
  int w = 0, h = 0;
  EXPECT_EQ(gpu().TextureSize(t, w, h), Status::InvalidCall);
  gpu().ReleaseTexture(t);  // released ids are ignored
  gpu().ReleaseTexture(0);

  plat::TextureId u = 0;
  ASSERT_EQ(gpu().CreateTexture(2, 2, u), Status::Ok);
  EXPECT_GT(u, t);  // ids are never reused
  gpu().caps.max_texture_size = 256;
  plat::TextureId big = 0;
  // Too large a size is not an error: the width is cut to the limit of 256, while the height of
  // 100 fits and stays. Callers have to ask TextureSize for what they got.
  ASSERT_EQ(gpu().CreateTexture(512, 100, big), Status::Ok);
  ASSERT_EQ(gpu().TextureSize(big, w, h), Status::Ok);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 100);
  // The second texture and the clamped one; the first was released above.
  EXPECT_EQ(gpu().LiveTextures(), 2u);
  gpu().Destroy();
  EXPECT_TRUE(gpu().AssertNoLeaks());
  gpu().Destroy();  // safe twice
}

TEST_F(HeadlessGpuTest, ScriptsFailCallsAndDropState) {
  // The number picks which call fails, counting from 1: the second Present is lost and the third
  // works again. The failed call still counts in presents.
  gpu().FailCall(GpuOp::Present, 2, Status::DeviceLost);
  EXPECT_EQ(gpu().Present(), Status::Ok);
  EXPECT_EQ(gpu().Present(), Status::DeviceLost);
  EXPECT_EQ(gpu().Present(), Status::Ok);
  EXPECT_EQ(gpu().presents, 3);

  // Moves three states away from their defaults, so a Recover that drops state can be told from
  // one that keeps it.
  gpu().SetLighting(false);
  gpu().SetBlendEnable(true);
  gpu().SetLayout(plat::Layout::PosColor);
  ASSERT_EQ(gpu().Recover(), Status::Ok);
  EXPECT_FALSE(gpu().state.lighting);  // the GL behaviour: nothing lost
  gpu().recover_drops_state = true;
  ASSERT_EQ(gpu().Recover(), Status::Ok);
  EXPECT_TRUE(gpu().state.lighting);
  EXPECT_FALSE(gpu().state.blend_enable);
  EXPECT_EQ(gpu().state.layout, plat::Layout::None);
  EXPECT_EQ(gpu().recovers, 2);

  gpu().RefuseCreate(plat::DeviceKind::Reference, plat::VertexProcessing::Software, Status::Unsupported);
  // The refused creates below then run with no device alive, and the final Ok shows that they left
  // nothing behind to block a good one.
  gpu().Destroy();
  plat::DeviceParams p;
  p.width = 8, p.height = 8, p.back_format = plat::PixelFormat::R5G6B5;
  p.kind = plat::DeviceKind::Reference;
  EXPECT_EQ(gpu().Create(0, p), Status::Unsupported);
  p.kind = plat::DeviceKind::Hardware;
  p.back_format = plat::PixelFormat::A4R4G4B4;
  EXPECT_EQ(gpu().Create(0, p), Status::Unsupported);
  p.back_format = plat::PixelFormat::R5G6B5;
  p.width = 0;
  EXPECT_EQ(gpu().Create(0, p), Status::InvalidCall);
  p.width = 8;
  EXPECT_EQ(gpu().Create(0, p), Status::Ok);

  plat::DisplayMode mode;
  EXPECT_EQ(gpu().DesktopMode(1, mode), Status::InvalidCall);
  plat::Caps caps;
  // A wrong value put in beforehand, so the check below proves that QueryCaps overwrites it.
  caps.max_texture_size = 5;
  ASSERT_EQ(gpu().QueryCaps(0, caps), Status::Ok);
  EXPECT_EQ(caps.max_texture_size, 16384);
  EXPECT_TRUE(caps.fog_table && caps.fog_vertex && caps.w_fog && !caps.w_buffer);
  EXPECT_EQ(caps.max_point_size, 255.0f);
}

TEST_F(HeadlessGpuTest, ReadBackIsTheClearColourUnlessScripted) {
  gpu().Clear(0xFF336699u, 1.0f);
  plat::Image img;
  ASSERT_EQ(gpu().ReadBackBuffer(img), Status::Ok);
  EXPECT_EQ(img.format, plat::PixelFormat::X8R8G8B8);
  // Four bytes per pixel with no padding between rows, so pixel n starts at byte 4n.
  ASSERT_EQ(img.bytes.size(), 64u * 48 * 4);
  // The colour is written as ARGB but lies in memory lowest byte first: blue 99, green 66, red 33,
  // then FF.
  EXPECT_EQ(img.bytes[100 * 4 + 0], 0x99);
  EXPECT_EQ(img.bytes[100 * 4 + 1], 0x66);
  EXPECT_EQ(img.bytes[100 * 4 + 2], 0x33);
  EXPECT_EQ(img.bytes[100 * 4 + 3], 0xFF);
  plat::Image scripted;
  scripted.width = 1, scripted.height = 1, scripted.pitch = 2, scripted.format = plat::PixelFormat::R5G6B5;
  scripted.bytes = {0x1F, 0x00};
  // A scripted image replaces the clear colour and comes back as given, in its own format and size
  // rather than the device's.
  gpu().readback = scripted;
  ASSERT_EQ(gpu().ReadBackBuffer(img), Status::Ok);
  EXPECT_EQ(img.format, plat::PixelFormat::R5G6B5);
  EXPECT_EQ(img.bytes, scripted.bytes);
}

}  // namespace
