// Mesh buffers: vertex lighting, vertex groups, index storage, device
// buffers with their hints and failures, and the light modes of a layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/mesh_buffer.h"
#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/mod2_writer.h"

namespace {

using modeltest::ModelTest;
using plat::headless::GpuOp;
using testsupport::Mod2Builder;
using testsupport::Mod2LayerSpec;
using testsupport::WriteFile;

// Tests of CMeshBuffer on its own, mostly with one vertex so that a single colour carries the
// result. Create takes the vertex, index and group counts and then the dynamic flag; vertices and
// indices are filled in by later calls.
class MeshBufferTest : public ModelTest {
 protected:
  // A buffer of one vertex with this colour and normal.
  void OneVertex(CMeshBuffer& m, uint32_t argb, Vec3 normal) {
    // A failed ASSERT leaves just this helper, not the test that called it, so a test would go on
    // with an empty buffer after such a failure.
    ASSERT_EQ(m.Create(1, 0, 1, 0), 1);
    Mod2Vertex v{0, {0, 0, 0}, normal, 0, 0, argb};
    ASSERT_EQ(m.SetVertices(0, 1, &v), 1);
  }
  static Mat4 Scale(float s) {
    Mat4 m;
    return plat::MatScaling(m, s, s, s);
  }
};

TEST_F(MeshBufferTest, Lighting) {
  const Vec3 up{0, 1, 0};
  struct Light {
    Vec3 direction;
    float intensity;
  };
  struct Case {
    const char* name;
    std::vector<Light> lights;
    float world_scale;
    uint32_t in, out;
  };
  // Each channel becomes k x c + c/4 for the brightest light, cut off at 255, and never less than
  // c/2. For full light on C8F000, 200 gives 250 (FA), 240 gives 300 and so 255 (FF), and 0 stays
  // 0. In the scaled case the normal grows to length 2, so k is 2 x 0.75 = 1.5 and 100 gives 150 +
  // 25 = 175 (AF).
  const Case cases[] = {
      {"lights off halve every channel, alpha kept", {}, 1.0f, 0xFFC86428u, 0xFF643214u},
      {"full light along the normal: c + c/4, at most 255", {{{0, 1, 0}, 1.0f}}, 1.0f, 0x80C8F000u, 0x80FAFF00u},
      {"a light behind the surface gives c >> 1", {{{0, -1, 0}, 1.0f}}, 1.0f, 0xFFC86428u, 0xFF643214u},
      // (1, 1, 0) normalised gives 0.7071 x 100 + 25 = 95; the half light 75; the one behind 50.
      {"the brightest light wins", {{{0, -1, 0}, 1.0f}, {{0, 1, 0}, 0.5f}, {{1, 1, 0}, 1.0f}}, 1.0f, 0xFF646464u,
       0xFF5F5F5Fu},
      {"the normal is not renormalised: Scaling(2) at 0.75 turns 100 into 175", {{{0, 1, 0}, 0.75f}}, 2.0f,
       0xFF646464u, 0xFFAFAFAFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lights set by the previous case would otherwise stay on, since g_common outlives the loop.
    // After the reset no light has a direction, which is what "lights off" means here.
    g_common.ResetLights();
    for (size_t i = 0; i < c.lights.size(); ++i) g_common.SetLight(static_cast<int>(i), c.lights[i].direction, c.lights[i].intensity);
    CMeshBuffer m;
    OneVertex(m, c.in, up);
    m.Light(0, Scale(c.world_scale));
    EXPECT_EQ(m.vertices[0].colour, c.out);
  }
}

// The formula as written, light by light and channel by channel.
uint32_t LitByTheFormula(uint32_t argb, const Vec3& normal, const Mat4& m) {
  // Turns the normal by the upper 3 by 3 part of the matrix, so a translation has no effect. The
  // sums are made in double and rounded to float once per component; the results are compared for
  // equality, so rounding at another step could shift a channel by one.
  Vec3 rn;
  Vec3Set(rn, static_cast<float>(static_cast<double>(normal.x) * m.m[0][0] + static_cast<double>(normal.y) * m.m[1][0] +
                                 static_cast<double>(normal.z) * m.m[2][0]),
          static_cast<float>(static_cast<double>(normal.x) * m.m[0][1] + static_cast<double>(normal.y) * m.m[1][1] +
                             static_cast<double>(normal.z) * m.m[2][1]),
          static_cast<float>(static_cast<double>(normal.x) * m.m[0][2] + static_cast<double>(normal.y) * m.m[1][2] +
                             static_cast<double>(normal.z) * m.m[2][2]));
  uint32_t out = argb & 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const int c = static_cast<int>(argb >> shift & 0xFF);
    int best = 0;
    for (int i = 0; i < CommonData::kLightCount; ++i) {
      Vec3 l;
      g_common.GetLightDirection(l, i);
      if (Vec3IsZero(l)) continue;
      float k = Vec3Dot(rn, l) * g_common.GetLightIntensity(i);
      // Written as a negated comparison so that a NaN also ends up as 0, as does a light behind
      // the surface or one with negative intensity.
      if (!(k > 0.0f)) k = 0.0f;
      const float h = k * static_cast<float>(c) + static_cast<float>(c >> 2);
      // The limit is applied before the conversion to int, which then cuts off the fraction: 95.7
      // gives 95. The c >> 2 above is an integer shift, so its fraction is lost before the sum.
      best = std::max(best, h >= 255.0f ? 255 : static_cast<int>(h));
    }
    // Half the stored value is the floor. With c = 100 and k = 0.2 the light gives 20 + 25 = 45,
    // and the channel becomes 50.
    out |= static_cast<uint32_t>(std::max(best, c >> 1)) << shift;
  }
  return out;
}

TEST_F(MeshBufferTest, LightingMatchesTheFormulaLightByLight) {
  // A fixed seed gives repeatable input. The unsigned arithmetic wraps by definition, and the
  // middle 16 bits of each state become the number.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;  // -1 .. 1
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    g_common.ResetLights();
    // Lights that draw a low number stay off after the reset, so rounds differ in which lights are
    // set. Every fifth round has intensity 0 throughout; the others range from -2 to 2. The order
    // in which the arguments call next() is not fixed by the language, but this does no harm: the
    // expected colours are worked out from the lights as stored.
    for (int i = 0; i < 8; ++i)
      if (next() > -0.3f) g_common.SetLight(i, Vec3{next(), next(), next()}, round % 5 == 0 ? 0.0f : next() * 2.0f);
    Mat4 m;
    plat::MatRotationX(m, next() * 3.0f);
    // Scales each element by its own factor between 0 and 2, so the matrix is no longer a pure
    // rotation and turned normals come out with other lengths than they had.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= 1.0f + next();
    CMeshBuffer b;
    ASSERT_EQ(b.Create(64, 0, 1, 0), 1);
    std::vector<Mod2Vertex> v(64);
    for (Mod2Vertex& x : v) {
      x.normal = Vec3{next(), next(), next()};
      x.colour = static_cast<uint32_t>((next() + 1.0f) * 2147483647.0f);
    }
    ASSERT_EQ(b.SetVertices(0, 64, v.data()), 1);
    // LightAll handles the 64 vertices in one pass, while the expected colours are worked out one
    // at a time from v, which the buffer's lighting does not touch.
    b.LightAll(m, 1);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(b.vertices[static_cast<size_t>(i)].colour, LitByTheFormula(v[static_cast<size_t>(i)].colour, v[static_cast<size_t>(i)].normal, m)) << i;
    }
  }
}

TEST_F(MeshBufferTest, ALightWithADirectionWithinTheToleranceOfZeroIsSkipped) {
  // Kept unnormalised by SetLight; with intensity 1000 it would give 0.4 c + c/4.
  g_common.SetLight(0, Vec3{0, 0.0004f, 0}, 1000.0f);
  Vec3 d;
  g_common.GetLightDirection(d, 0);
  EXPECT_EQ(d.y, 0.0004f);
  CMeshBuffer m;
  OneVertex(m, 0xFF646464u, Vec3{0, 1, 0});
  m.Light(0, modeltest::Identity());
  // 0x64 is 100, and the floor makes it 50, or 0x32. Had the light counted, the result would be 40
  // + 25 = 65, or 0x41.
  EXPECT_EQ(m.vertices[0].colour, 0xFF323232u);
}

TEST_F(MeshBufferTest, RestoreSetColourAndSetAlpha) {
  CMeshBuffer m;
  OneVertex(m, 0x80102030u, Vec3{0, 1, 0});
  m.SetColour(0, 0xFF000000u);
  // held_alpha is the alpha last given to the whole buffer, or -1 when there is none to rely on.
  // Setting the held alpha again sends nothing, so each colour change made another way has to put
  // it back to -1, or a later SetAlpha with the same value would be lost.
  EXPECT_EQ(m.held_alpha, -1);
  m.SetAlpha(0x40);
  EXPECT_EQ(m.vertices[0].colour, 0x40000000u);
  EXPECT_EQ(m.held_alpha, 0x40);
  m.RestoreColour(0);
  EXPECT_EQ(m.vertices[0].colour, 0x80102030u);
  EXPECT_EQ(m.held_alpha, -1);  // any other colour change forgets the alpha
}

TEST_F(MeshBufferTest, AGroupHoldsThirtyTwoVertices) {
  CMeshBuffer m;
  ASSERT_EQ(m.Create(33, 0, 1, 1), 1);
  std::vector<Mod2Vertex> v(33, Mod2Vertex{0, {1, 2, 3}, {0, 1, 0}, 0, 0, 0xFFFFFFFFu});
  ASSERT_EQ(m.SetVertices(0, 33, v.data()), 1);
  // The group comes from the vertex passed in, the place in the buffer from the first argument.
  // SetVertices does not register anything, so the groups stay empty until these calls.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.AddToGroup(i, v[static_cast<size_t>(i)]), 1);
  EXPECT_EQ(Alerts().size(), 0u);
  EXPECT_EQ(m.AddToGroup(32, v[32]), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "同一座標頂点ボックスに登録できる最大数を超えました。");
  m.SetGroupPosition(0, Vec3{7, 8, 9});
  // Moving the group writes the new position to each registered vertex, which keeps vertices that
  // share a corner together.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.vertices[static_cast<size_t>(i)].x, 7.0f) << i;
  EXPECT_EQ(m.vertices[32].x, 1.0f);  // left out of its group
  EXPECT_EQ(m.AddToGroup(0, Mod2Vertex{1, {}, {}, 0, 0, 0}), 0);  // no group 1: refused, not reported
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(MeshBufferTest, IndicesKeepTheirLow16Bits) {
  CMeshBuffer m;
  ASSERT_EQ(m.Create(3, 4, 1, 0), 1);
  const int32_t in[] = {70000, 2, 65535, -1};
  ASSERT_EQ(m.WriteIndices(0, 4, in), 1);
  // 70000 - 65536 = 4464, and -1 has its low 16 bits set, so it reads as 65535. The values are
  // cut, not refused.
  EXPECT_EQ(m.indices, (std::vector<uint16_t>{4464, 2, 65535, 65535}));
  // Start 2 plus 3 indices would reach 5, beyond the 4 the buffer was created with, so the whole
  // write is refused.
  EXPECT_EQ(m.WriteIndices(2, 3, in), 0);  // past the index count
}

TEST_F(MeshBufferTest, BuffersHintsAndFailures) {
  struct Case {
    const char* name;
    uint8_t dynamic, stitching;
    plat::BufferUse use;
    plat::LockMode lock;
  };
  const Case cases[] = {
      {"static", 0, 0, plat::BufferUse::Static, plat::LockMode::Keep},
      {"static while stitching", 0, 1, plat::BufferUse::Static, plat::LockMode::Keep},
      {"dynamic", 1, 0, plat::BufferUse::Dynamic, plat::LockMode::Discard},
      {"dynamic while stitching", 1, 1, plat::BufferUse::Dynamic, plat::LockMode::Keep},
  };
  // Makes Upload lock the buffer at once. Otherwise the sending waits for a draw, and there would
  // be no lock to look at here.
  g_mesh_draw_mode.eager_uploads = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t at = Gpu().calls.size();
    CMeshBuffer m;
    ASSERT_EQ(m.Create(2, 3, 1, c.dynamic), 1);
    const auto made = CallsFrom(at, {GpuOp::CreateVertexBuffer});
    ASSERT_EQ(made.size(), 1u);
    // Two vertices of 24 bytes each.
    EXPECT_EQ(made[0].i[0], 48);
    EXPECT_EQ(made[0].i[1], static_cast<int64_t>(c.use));
    const size_t before = Gpu().calls.size();
    ASSERT_EQ(m.Upload(c.stitching), 1);
    const auto locks = CallsFrom(before, {GpuOp::LockBuffer});
    ASSERT_EQ(locks.size(), 1u);
    // Discard gives up the buffer's old contents, so it goes with a dynamic buffer outside
    // stitching; the other three combinations keep them.
    EXPECT_EQ(locks[0].i[1], static_cast<int64_t>(c.lock));
    EXPECT_EQ(CountFrom(before, GpuOp::UnlockBuffer), 1);
  }
}

TEST_F(MeshBufferTest, DeviceFailuresAreReportedAndNothingStaysAlive) {
  struct Case {
    const char* name;
    GpuOp op;
    const char* message;
  };
  // Each case fails the first call of its kind during a load. The first lock of a load is the one
  // for the indices, which is why failing LockBuffer gives the index message.
  const Case cases[] = {
      {"vertex buffer", GpuOp::CreateVertexBuffer, "CreateVertexBufferに失敗"},
      {"index buffer", GpuOp::CreateIndexBuffer16, "CreatendexBufferに失敗"},
      {"index upload", GpuOp::LockBuffer, "インデックスバッファのLockに失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Headless().gpu.Reset();
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    ClearAlerts();
    WriteFile("q.mod", testsupport::OneLayer(testsupport::QuadLayer()).Bytes());
    const size_t buffers = Gpu().LiveBuffers();
    Gpu().FailCall(c.op, 1);
    CModelPart p;
    EXPECT_EQ(p.LoadMod2("q.mod", 0), 0);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_NE(Alerts()[0].find(c.message), std::string::npos) << Alerts()[0];
    // Checked while p is still alive, so the failed load itself has released what it had created;
    // the destructor has no part in it.
    EXPECT_EQ(Gpu().LiveBuffers(), buffers);
    EXPECT_EQ(p.loaded, 0);
  }
}

TEST_F(MeshBufferTest, AFailedVertexUploadIsReported) {
  g_mesh_draw_mode.eager_uploads = 1;
  CMeshBuffer m;
  ASSERT_EQ(m.Create(1, 0, 1, 1), 1);
  // Create has not locked anything for a buffer without indices, so the first lock is the one
  // Upload makes.
  Gpu().FailCall(GpuOp::LockBuffer, 1);
  EXPECT_EQ(m.Upload(0), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("頂点バッファのLockに失敗"), std::string::npos);
}

TEST_F(MeshBufferTest, DrawFanArguments) {
  CMeshBuffer m;
  ASSERT_EQ(m.Create(8, 6, 1, 0), 1);
  // The fan leaves out vertices 0 and 1, so the lowest index and the vertex range differ from 0
  // and from the buffer's full 8 vertices, and a mix-up would show.
  const int32_t fan[] = {2, 3, 4, 5, 6, 7};
  ASSERT_EQ(m.WriteIndices(0, 6, fan), 1);
  ASSERT_EQ(m.FinishIndices(), 1);
  ASSERT_EQ(m.Bind(), 1);
  BeginFrame();
  const size_t at = Gpu().calls.size();
  // The arguments are start, number of indices, highest and lowest index, with the highest first.
  // Six indices make 6 - 2 = 4 triangles over vertices 2 to 7.
  ASSERT_EQ(m.DrawFan(0, 6, 7, 2), 1);
  const auto draws = CallsFrom(at, {GpuOp::DrawIndexed});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].i[0], static_cast<int64_t>(plat::Prim::TriangleFan));
  EXPECT_EQ(draws[0].i[1], 2);  // lowest
  EXPECT_EQ(draws[0].i[2], 6);  // highest - lowest + 1
  EXPECT_EQ(draws[0].i[3], 0);  // start
  EXPECT_EQ(draws[0].i[4], 4);  // n - 2
  // The number counts calls of this kind from the beginning: the good fan above was the first, so
  // 2 names the next one.
  Gpu().FailCall(GpuOp::DrawIndexed, 2);
  EXPECT_EQ(m.DrawFan(0, 6, 7, 2), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("DrawIndexedPrimitiveに失敗"), std::string::npos);
  EndFrame();
}

// ---- light modes of a layer ------------------------------------------------

class LightModeTest : public ModelTest {
 protected:
  // Loads into the same part each time, so a reference from an earlier call shows the newest load.
  // A joint set is added on request because it also decides whether the buffer is dynamic.
  CModelPart& Load(int32_t light_mode, bool joint_set = false) {
    Mod2LayerSpec l = testsupport::QuadLayer(1.0f, 0xFFC86428u, light_mode);
    // Both assignments belong to the loop, joined by the comma. The normals point up so that the
    // lights have a known effect.
    for (auto& v : l.vertices) v.ny = 1.0f, v.nz = 0.0f;
    if (joint_set) l.child_sets.push_back(testsupport::JointSet(1, {0}, {0, 0, 0}));
    WriteFile("l.mod", testsupport::OneLayer(l).Bytes());
    // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's
    // ASSERT.
    EXPECT_EQ(part_.LoadMod2("l.mod", 0), 1);
    return part_;
  }
  CModelPart part_;
};

TEST_F(LightModeTest, ColoursAtLoad) {
  EXPECT_EQ(Load(3).mesh->vertices[0].colour, 0xFFC86428u);  // exactly as stored
  EXPECT_EQ(Load(0).mesh->vertices[0].colour, 0xFF643214u);  // lit with every light off: halved
  // The lights have to be set before the load, since the colours of these modes are worked out
  // while loading. Mode 3 takes no notice of them, as the last line shows.
  SetDefaultLights();
  // Up-facing normal: each default light gives k = 2/sqrt(5) x 0.75 = 0.6708:
  // 200 -> 184, 100 -> 92, 40 -> 36.
  EXPECT_EQ(Load(7).mesh->vertices[0].colour, 0xFFB85C24u);
  EXPECT_EQ(Load(3).mesh->vertices[0].colour, 0xFFC86428u);
}

TEST_F(LightModeTest, OnlyModeOneRelights) {
  SetDefaultLights();
  for (int32_t mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    CModelPart& p = Load(mode);
    const uint32_t at_load = p.mesh->vertices[0].colour;
    g_common.ResetLights();
    Mat4 turn;
    p.world = plat::MatRotationX(turn, 3.1415927f);  // now facing down
    ASSERT_EQ(p.Relight(), 1);
    // With the lights reset, mode 1 falls to the halves, 200, 100 and 40 becoming 100, 50 and 20.
    // The other modes keep the colours from the load, though Relight still returns 1.
    EXPECT_EQ(p.mesh->vertices[0].colour, mode == 1 ? 0xFF643214u : at_load);
    // The next round needs the lights back before its load, or its colours at load would already
    // be the halves.
    SetDefaultLights();
  }
}

TEST_F(LightModeTest, DynamicExactlyForJointSetsOrModeOne) {
  struct Case {
    int32_t mode;
    bool joints;
    plat::BufferUse use;
  };
  const Case cases[] = {{0, false, plat::BufferUse::Static},  {3, false, plat::BufferUse::Static},
                        {1, false, plat::BufferUse::Dynamic}, {3, true, plat::BufferUse::Dynamic},
                        {0, true, plat::BufferUse::Dynamic}};
  for (const Case& c : cases) {
    // Packs both values into one number for the trace: 31 is mode 3 with joints.
    SCOPED_TRACE(c.mode * 10 + c.joints);
    const size_t at = Gpu().calls.size();
    CModelPart& p = Load(c.mode, c.joints);
    EXPECT_EQ(p.dynamic, c.use == plat::BufferUse::Dynamic ? 1 : 0);
    const auto made = CallsFrom(at, {GpuOp::CreateVertexBuffer});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].i[1], static_cast<int64_t>(c.use));
  }
}

}  // namespace
