// MOD2 layers: what a load keeps, the layer table, every broken variant and
// cut, and what reaches the device when a part is drawn (per polygon and as
// merged triangle lists), with copies sharing their mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/le_bytes.h"
#include "support/mod2_writer.h"

namespace {

using modeltest::ModelTest;
using plat::headless::GpuOp;
using testsupport::Fan;
using testsupport::Mod2Builder;
using testsupport::Mod2LayerSpec;
using testsupport::OneLayer;
using testsupport::WriteFile;

// Adds nothing to ModelTest; it gives the load tests a suite of their own, apart from the drawing
// tests, which need a loaded part and an open frame.
class Mod2Test : public ModelTest {};

TEST_F(Mod2Test, ALoadKeepsTheLayer) {
  Mod2Builder f = testsupport::SampleMod2();
  // Changed from the sample's own values so that the checks below can tell the file's centre and
  // radius from defaults.
  f.layers[0].centre[0] = 0.5f;
  f.layers[0].radius = 2.5f;
  WriteFile("s.mod", f.Bytes());
  CModelPart p;
  ASSERT_EQ(p.LoadMod2("s.mod", 0), 1);
  EXPECT_EQ(Alerts().size(), 0u);
  EXPECT_EQ(p.loaded, 1);
  EXPECT_EQ(p.owner, 1);
  EXPECT_EQ(p.light_mode, 0);
  EXPECT_EQ(p.centre.x, 0.5f);
  EXPECT_EQ(p.file_radius, 2.5f);
  EXPECT_EQ(p.radius, 2.5f);
  ASSERT_EQ(p.material_count, 2);
  EXPECT_EQ(p.materials[0].polygon_count, 3);
  EXPECT_EQ(p.materials[1].smooth, 0);
  ASSERT_TRUE(p.mesh);
  EXPECT_EQ(p.mesh->vertex_count, 24);
  // Six polygons of four indices. This counts the indices from the file; the merged triangle lists
  // used for drawing sit behind them, from place 24 on, and are not included.
  EXPECT_EQ(p.mesh->index_count, 24);
  EXPECT_EQ(p.mesh->group_count, 8);
  const testsupport::Mod2VertexSpec& v = f.layers[0].vertices[5];
  EXPECT_EQ(p.mesh->vertices[5].x, v.x);
  EXPECT_EQ(p.mesh->vertices[5].u, v.u);
  EXPECT_EQ(p.mesh->normals[5].x, v.nx);
  // Two colours are kept per vertex: base_colours has the file's value, which a restore or relight
  // starts from, and vertices has the lit one that goes to the device. Writing lit colours into
  // base_colours would darken them again at each relight.
  EXPECT_EQ(p.mesh->base_colours[5], v.colour);
  EXPECT_EQ(p.mesh->vertices[5].colour, 0xFF604020u);  // light mode 0, lights off: halved
  ASSERT_TRUE(p.joints);
  ASSERT_EQ(p.joints->child_sets.size(), 1u);
  EXPECT_EQ(p.joints->child_sets[0].id, 3);
  EXPECT_EQ(p.joints->child_sets[0].rest[1].x, 1.0f);
  ASSERT_EQ(p.joints->parent_sets.size(), 1u);
  EXPECT_EQ(p.joints->parent_sets[0].groups[1], 7);
  EXPECT_EQ(p.joints->partners[0], -1);  // not resolved yet

  // A part holds one layer, so the second one goes into a part of its own.
  CModelPart second;  // the offset table reaches the second layer
  ASSERT_EQ(second.LoadMod2("s.mod", 1), 1);
  EXPECT_EQ(second.mesh->vertex_count, 4);
  EXPECT_EQ(second.light_mode, 1);
}

TEST_F(Mod2Test, LayerNumbersAndMagics) {
  WriteFile("one.mod", OneLayer(testsupport::QuadLayer()).Bytes());
  Mod2Builder modf = OneLayer(testsupport::QuadLayer());
  modf.magic = "MODF";
  WriteFile("old.mod", modf.Bytes());
  modf.magic = "XXXX";
  WriteFile("other.mod", modf.Bytes());
  struct Case {
    const char* path;
    int layer;
    int result;
    const char* message;
  };
  // Layer numbers run from 0 to the count minus one, so 1 is already too high for a file with one
  // layer, and -1 gets the same message. The magic MODF is told apart from other wrong magics by
  // its own report.
  const Case cases[] = {
      {"one.mod", 0, 1, nullptr},
      {"one.mod", 1, 0, "読み込むレイヤー番号が総数より多いです。"},
      {"one.mod", -1, 0, "読み込むレイヤー番号が総数より多いです。"},
      {"old.mod", 0, 0, "old.modは古いMODファイルです。"},
      {"other.mod", 0, 0, "other.modはMOD2ファイルではありません。"},
      {"none.mod", 0, 0, "none.modが見つかりません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.layer));
    ClearAlerts();
    CModelPart p;
    EXPECT_EQ(p.LoadMod2(c.path, c.layer), c.result);
    if (c.message == nullptr) {
      EXPECT_EQ(Alerts().size(), 0u);
    } else {
      ASSERT_EQ(Alerts().size(), 1u);
      EXPECT_EQ(Alerts()[0], c.message);
    }
  }
}

TEST_F(Mod2Test, BrokenAndOddVariants) {
  const size_t buffers = Gpu().LiveBuffers(), textures = Gpu().LiveTextures();
  for (const testsupport::NamedFile& v : testsupport::Mod2Variants()) {
    SCOPED_TRACE(v.name);
    ClearAlerts();
    WriteFile("v.mod", v.bytes);
    {
      CModelPart p;
      EXPECT_EQ(p.LoadMod2("v.mod", 0), v.loads ? 1 : 0);
      // A variant that loads may still report something, so the number of messages is checked
      // apart from the result.
      EXPECT_EQ(Alerts().size(), v.ExpectedReports());
      if (!v.loads) {
        EXPECT_EQ(p.loaded, 0);
        EXPECT_FALSE(p.mesh);
        // Looked at while p is alive, to show that the failing load cleans up after itself. The
        // same check after the block also covers the variants that load, where the part's
        // destructor does the releasing.
        EXPECT_EQ(Gpu().LiveBuffers(), buffers);
      }
    }
    EXPECT_EQ(Gpu().LiveBuffers(), buffers);
    EXPECT_EQ(Gpu().LiveTextures(), textures);
  }
}

TEST_F(Mod2Test, EveryCutOfTheLastLayerFailsWithOneReport) {
  const size_t buffers = Gpu().LiveBuffers();
  struct File {
    const char* name;
    std::string bytes;
    int layer;
  };
  Mod2Builder cube = OneLayer(testsupport::CubeLayer());
  // Puts joint data at the end of the layer, so that some of the cuts fall inside it.
  cube.layers[0].parent_sets.push_back(testsupport::JointSet(2, {3, 4}, {0, 0, 0, 1, 1, 1}));
  // The layer asked for is the last one in each file. With an earlier layer, a cut could fall
  // behind its data and the load could rightly succeed.
  const File files[] = {{"one layer", cube.Bytes(), 0}, {"two layers", testsupport::SampleMod2().Bytes(), 1}};
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    testsupport::ForEachPrefix(f.bytes, [&](const std::string& cut) {
      SCOPED_TRACE(cut.size());
      ClearAlerts();
      WriteFile("cut.mod", cut);
      CModelPart p;
      EXPECT_EQ(p.LoadMod2("cut.mod", f.layer), 0);
      // Exactly one report per cut: a reader that ran on after the first missing piece would add
      // more.
      EXPECT_EQ(Alerts().size(), 1u);
      EXPECT_EQ(Gpu().LiveBuffers(), buffers);
    });
  }
}

TEST_F(Mod2Test, IndicesPolygonsAndTheirRanges) {
  Mod2LayerSpec l;
  // The index 70000 is cut to 4464, so the layer needs more than 4464 vertices for it to name a
  // real one. Spread over 200 groups, 4470 vertices put at most 23 in each, below the limit of 32
  // per group.
  for (int i = 0; i < 4470; ++i) {
    testsupport::Mod2VertexSpec v;
    v.group = i % 200;
    v.x = static_cast<float>(i);
    l.vertices.push_back(v);
  }
  testsupport::Mod2MaterialSpec m;
  // The three fans take places 0 to 1, 2 to 4 and 5 to 8 in the index buffer. Dropping the first
  // from the list does not move the others, hence the starts 2 and 5 below.
  m.polygons = {Fan({0, 1}), Fan({70000, 1, 2}), Fan({5, 9, 7, 6})};
  m.polygons[2].lowest = 9;  // the file's range is not trusted
  m.polygons[2].highest = 0;
  l.materials = {m};
  WriteFile("i.mod", OneLayer(l).Bytes());
  CModelPart p;
  ASSERT_EQ(p.LoadMod2("i.mod", 0), 1);
  EXPECT_EQ(p.mesh->indices[2], 4464);  // 70000 keeps its low 16 bits
  const auto& polys = p.materials[0].geometry->polygons;
  ASSERT_EQ(polys.size(), 2u);  // the two-index polygon is dropped
  EXPECT_EQ(polys[0].start, 2);  // and its places stay taken
  EXPECT_EQ(polys[0].lowest, 1);
  // The range is worked out from the indices as stored: 70000 counts as 4464, so the second fan
  // runs from 1 to 4464.
  EXPECT_EQ(polys[0].highest, 4464);
  EXPECT_EQ(polys[1].start, 5);
  EXPECT_EQ(polys[1].lowest, 5);
  EXPECT_EQ(polys[1].highest, 9);
}

TEST_F(Mod2Test, LoadingAgainReleasesWhatThePartHeld) {
  WriteFile("q.mod", OneLayer(testsupport::QuadLayer()).Bytes());
  const size_t buffers = Gpu().LiveBuffers();
  CModelPart p;
  ASSERT_EQ(p.LoadMod2("q.mod", 0), 1);
  // One vertex buffer and one index buffer. The second load gives the same number, so the first
  // pair was released and not left behind.
  EXPECT_EQ(Gpu().LiveBuffers(), buffers + 2);
  ASSERT_EQ(p.LoadMod2("q.mod", 0), 1);
  EXPECT_EQ(Gpu().LiveBuffers(), buffers + 2);
  p.Release();
  EXPECT_EQ(Gpu().LiveBuffers(), buffers);
  Mod2LayerSpec empty;  // a legal layer without materials or vertices
  WriteFile("e.mod", OneLayer(empty).Bytes());
  ASSERT_EQ(p.LoadMod2("e.mod", 0), 1);
  EXPECT_EQ(p.loaded, 1);
  BeginFrame();
  EXPECT_EQ(p.Draw(), 1);
  EndFrame();
  p.Release();
  EXPECT_EQ(Gpu().LiveBuffers(), buffers);
}

// ---- drawing ----------------------------------------------------------------

class Mod2DrawTest : public ModelTest {
 protected:
  // The part is loaded before BeginFrame, so each test starts inside an open frame with its
  // material ready. The base setup has to come first, and TearDown ends the frame before the base
  // takes things down.
  void SetUp() override {
    ModelTest::SetUp();
    Mod2LayerSpec l = testsupport::CubeLayer();
    l.materials[0].name = "tex.bmp";
    l.materials[0].two_sided = 1;
    WriteBmpFile("tex.bmp");
    WriteFile("c.mod", OneLayer(l).Bytes());
    ASSERT_EQ(part_.LoadMod2("c.mod", 0), 1);
    texture_ = part_.materials[0].texture;
    // The second material has no texture and binds 0, so the first one's id must differ from 0 for
    // the two binds to be told apart.
    ASSERT_NE(texture_, 0u);
    BeginFrame();
  }
  void TearDown() override {
    EndFrame();
    ModelTest::TearDown();
  }
  // The calls of one draw after a first draw has sent the buffer.
  std::vector<plat::headless::GpuCall> SecondDraw() {
    EXPECT_EQ(part_.Draw(), 1);
    const size_t at = Gpu().calls.size();
    EXPECT_EQ(part_.Draw(), 1);
    return CallsFrom(at);
  }
  CModelPart part_;
  plat::TextureId texture_ = 0;
};

TEST_F(Mod2DrawTest, OnePartPerPolygonReadsAsTheDeviceCallsOfItsMaterials) {
  g_mesh_draw_mode.per_polygon_fans = 1;
  const auto calls = SecondDraw();
  std::vector<GpuOp> ops;
  for (const auto& c : calls) ops.push_back(c.op);
  // World matrix and buffers are set once for the part. The first material then binds its texture,
  // turns culling off, draws three fans and turns culling on again. The second binds no texture,
  // switches to flat shading, draws three fans and goes back to Gouraud. The numbers used below
  // are places in this list, so a change here moves them.
  const std::vector<GpuOp> want = {
      GpuOp::SetTransform, GpuOp::BindVertexBuffer, GpuOp::BindIndexBuffer,
      GpuOp::BindTexture,  GpuOp::SetCull,          GpuOp::DrawIndexed,     GpuOp::DrawIndexed,
      GpuOp::DrawIndexed,  GpuOp::SetCull,          GpuOp::BindTexture,     GpuOp::SetShade,
      GpuOp::DrawIndexed,  GpuOp::DrawIndexed,      GpuOp::DrawIndexed,     GpuOp::SetShade};
  ASSERT_EQ(ops, want);
  EXPECT_EQ(calls[0].i[0], static_cast<int64_t>(plat::Slot::World));
  EXPECT_EQ(calls[1].i[1], 24);  // stride
  EXPECT_EQ(calls[3].i[0], texture_);
  EXPECT_EQ(calls[4].i[0], static_cast<int64_t>(plat::Cull::None));
  EXPECT_EQ(calls[8].i[0], static_cast<int64_t>(plat::Cull::CounterClockwise));
  EXPECT_EQ(calls[9].i[0], 0);
  EXPECT_EQ(calls[10].i[0], static_cast<int64_t>(plat::Shade::Flat));
  EXPECT_EQ(calls[14].i[0], static_cast<int64_t>(plat::Shade::Gouraud));
  const size_t fans[] = {5, 6, 7, 11, 12, 13};
  // Face k owns vertices 4k to 4k + 3 and the same places in the index buffer. For k = 5 that is
  // lowest 20, 4 vertices, start 20 and 2 triangles.
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const auto& d = calls[fans[k]];
    EXPECT_EQ(d.i[0], static_cast<int64_t>(plat::Prim::TriangleFan));
    EXPECT_EQ(d.i[1], static_cast<int64_t>(4 * k));  // lowest
    EXPECT_EQ(d.i[2], 4);                            // highest - lowest + 1
    EXPECT_EQ(d.i[3], static_cast<int64_t>(4 * k));  // start
    EXPECT_EQ(d.i[4], 2);                            // n - 2
  }
  EXPECT_TRUE(Gpu().faults.empty());
}

TEST_F(Mod2DrawTest, MergedListsDrawTheSameTrianglesOncePerMaterial) {
  g_mesh_draw_mode.per_polygon_fans = 1;
  Gpu().draws.clear();
  SecondDraw();
  std::vector<std::vector<uint16_t>> from_fans(2);
  // Two draws of six fans give twelve records, and the second draw's are 6 to 11; (k - 6) / 3
  // assigns three fans to each material.
  for (size_t k = 6; k < Gpu().draws.size(); ++k) {  // the second draw's six fans
    const auto& f = Gpu().draws[k].indices;
    // A fan 0 1 2 3 becomes 1 2 0 and 2 3 0. Turning the corners round keeps the winding, so
    // culling is unaffected, and puts first the vertex whose colour flat shading uses.
    for (size_t t = 0; t + 2 < f.size(); ++t)  // each triangle started at its flat-shading vertex
      from_fans[(k - 6) / 3].insert(from_fans[(k - 6) / 3].end(), {f[t + 1], f[t + 2], f[0]});
  }
  g_mesh_draw_mode.per_polygon_fans = 0;
  Gpu().draws.clear();
  const auto calls = SecondDraw();
  const auto lists = CallsFrom(0, {GpuOp::DrawIndexed});
  // The whole call log is searched here, so the two lists of the latest draw are its last two
  // entries.
  const std::vector<plat::headless::GpuCall> mine(lists.end() - 2, lists.end());
  ASSERT_EQ(Gpu().draws.size(), 4u);
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(mine[static_cast<size_t>(m)].i[0], static_cast<int64_t>(plat::Prim::Triangles));
    EXPECT_EQ(mine[static_cast<size_t>(m)].i[1], 12 * m);  // lowest
    EXPECT_EQ(mine[static_cast<size_t>(m)].i[2], 12);
    // The merged lists follow the 24 fan indices. Three faces give six triangles or 18 indices, so
    // the second material starts at 24 + 18 = 42.
    EXPECT_EQ(mine[static_cast<size_t>(m)].i[3], 24 + 18 * m);  // after the fans
    EXPECT_EQ(mine[static_cast<size_t>(m)].i[4], 6);
    EXPECT_EQ(Gpu().draws[static_cast<size_t>(2 + m)].indices, from_fans[static_cast<size_t>(m)]);
    EXPECT_EQ(Gpu().draws[static_cast<size_t>(2 + m)].state.shade, m == 0 ? plat::Shade::Gouraud : plat::Shade::Flat);
    EXPECT_EQ(Gpu().draws[static_cast<size_t>(2 + m)].state.cull,
              m == 0 ? plat::Cull::None : plat::Cull::CounterClockwise);
  }
  EXPECT_TRUE(Gpu().faults.empty());
}

TEST_F(Mod2DrawTest, DeferredUploadsSendEachChangedBufferOnceBeforeItsDraw) {
  ASSERT_EQ(part_.Draw(), 1);
  size_t at = Gpu().calls.size();
  ASSERT_EQ(part_.Draw(), 1);
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 0);  // nothing changed
  // Two changes before the next draw end in one lock: the change marks the buffer, and the draw
  // sends its latest contents.
  part_.SetVertexColour(0xFF112233u);
  part_.SetVertexColour(0xFF445566u);
  at = Gpu().calls.size();
  ASSERT_EQ(part_.Draw(), 1);
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 1);
  const auto* vb = Gpu().Buffer(part_.mesh->vertex_buffer);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(modeltest::ColourOf(vb->bytes, 7), 0xFF445566u);
  // The last draw (the second material, vertices 12..23) read those bytes.
  EXPECT_EQ(Gpu().draws.back().vertices, std::vector<uint8_t>(vb->bytes.begin() + 12 * 24, vb->bytes.end()));
}

TEST_F(Mod2DrawTest, CopiesShareTheBufferAndItsAlpha) {
  CModelPart a, b;
  a.CopyFrom(part_);
  b.CopyFrom(part_);
  EXPECT_EQ(a.owner, 0);
  EXPECT_EQ(a.mesh, part_.mesh);
  EXPECT_EQ(a.materials[0].texture, texture_);
  a.SetAlpha(64);
  b.SetAlpha(255);
  // The alpha in force belongs to the shared mesh, not to each copy. If a remembered its own 64 it
  // would skip this call, and the value 255 set through b would be drawn.
  a.SetAlpha(64);
  ASSERT_EQ(a.Draw(), 1);
  const auto* vb = Gpu().Buffer(part_.mesh->vertex_buffer);
  EXPECT_EQ(modeltest::ColourOf(vb->bytes, 0) >> 24, 64u);
  // Read through b, which asked for 255: the last call on the mesh wins for every part that shares
  // it.
  EXPECT_EQ(b.mesh->vertices[3].colour >> 24, 64u);  // shown through every copy

  g_mesh_draw_mode.eager_uploads = 1;
  const size_t at = Gpu().calls.size();
  b.SetAlpha(64);  // the buffer holds 64 already
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 0);
  b.SetAlpha(65);
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 1);

  // A copy's textures and buffers stay while the copy lives.
  const size_t buffers = Gpu().LiveBuffers(), textures = Gpu().LiveTextures();
  // Releasing the part that loaded the mesh does not end it, as the two copies still hold it. The
  // two buffers and the texture go once the last copy lets go.
  part_.Release();
  EXPECT_EQ(Gpu().LiveBuffers(), buffers);
  EXPECT_EQ(Gpu().LiveTextures(), textures);
  ASSERT_EQ(b.Draw(), 1);
  a.Release();
  b.Release();
  EXPECT_EQ(Gpu().LiveBuffers(), buffers - 2);
  EXPECT_EQ(Gpu().LiveTextures(), textures - 1);
}

TEST_F(Mod2DrawTest, AnAlphaSetAgainAfterARelightIsApplied) {
  Mod2LayerSpec l = testsupport::QuadLayer(1.0f, 0xFF808080u, 1);
  WriteFile("r.mod", OneLayer(l).Bytes());
  CModelPart p;
  ASSERT_EQ(p.LoadMod2("r.mod", 0), 1);
  p.SetAlpha(64);
  EXPECT_EQ(p.mesh->vertices[0].colour >> 24, 64u);
  // Relight writes the vertex colours afresh, alpha included, so the mesh must also forget that it
  // held 64. Otherwise the next SetAlpha(64) would be taken as already done and the part would
  // stay opaque.
  p.Relight();  // the file colours are back: opaque
  EXPECT_EQ(p.mesh->vertices[0].colour >> 24, 255u);
  p.SetAlpha(64);
  EXPECT_EQ(p.mesh->vertices[0].colour >> 24, 64u);
}

}  // namespace
