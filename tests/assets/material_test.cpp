// Materials: the texture search (TXA, stage list, common textures, image
// files), TXA playback, the drawing states, and what a material releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/material.h"
#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"

namespace {

using modeltest::ModelTest;
using plat::headless::GpuOp;
using testsupport::OneLayer;
using testsupport::TxaBuilder;
using testsupport::WriteFile;

// The image and search-order tests drive one part, part_, through a file on disk: LoadNamed writes
// m.mod and loads it over whatever part_ held, and Material() then reads the material that load
// produced. The TXA tests skip the part and call LoadTxa on a CMaterial of their own, so Draws and
// Frames take the material as an argument.
class MaterialTest : public ModelTest {
 protected:
  // Loads a quad whose one material names `name`; the load's result.
  int LoadNamed(const std::string& name, uint8_t two_sided = 0) {
    testsupport::Mod2LayerSpec l = testsupport::QuadLayer();
    l.materials[0].name = name;
    l.materials[0].two_sided = two_sided;
    WriteFile("m.mod", OneLayer(l).Bytes());
    return part_.LoadMod2("m.mod", 0);
  }
  // Indexes without a check, so it needs a load that left at least one material. Call it again
  // after each LoadNamed rather than keeping the reference, since loading releases what the part
  // held.
  CMaterial& Material() { return part_.materials[0]; }
  // The texture the material shows at each of n draws.
  std::vector<plat::TextureId> Draws(CMaterial& m, int n) {
    std::vector<plat::TextureId> out;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(m.Draw(), 1);
      // Read after the draw, because Draw itself steps the TXA: with a first duration of 0 the
      // first entry is already frame 1.
      out.push_back(m.texture);
    }
    return out;
  }
  // The frame textures of a loaded TXA, in order.
  static std::vector<plat::TextureId> Frames(const CMaterial& m) {
    std::vector<plat::TextureId> out;
    // A frame whose image could not be loaded is empty and gives 0, so the result keeps one entry
    // per frame and its positions match frame_index.
    for (const auto& f : m.txa->frames) out.push_back(f ? f->id : 0);
    return out;
  }
  CModelPart part_;
};

TEST_F(MaterialTest, ATxaBesideTheNameWinsOverCommonNamesAndImageFiles) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  WriteFile("a.txa", TxaBuilder().Frame("f0.bmp", 2).Frame("f1.bmp", 2).Text());
  WriteBmpFile("a.bmp");
  WriteFile("model/common_data/common_star.txa", TxaBuilder().Frame("f1.bmp", 1).Text());
  // Slot 1 answers to common_star.bmp. The made-up id 999 would show up as the material's texture
  // if the common names were tried before the TXA.
  g_common.common_textures[1] = 999;
  struct Case {
    const char* name;
    int frames;
  };
  // Each name has a rival: a.bmp also exists as an image, and common_star.bmp also names a common
  // slot. The frame counts 2 and 1 tell which TXA was read.
  for (const Case& c : {Case{"a.bmp", 2}, Case{"model/common_data/common_star.bmp", 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoadNamed(c.name), 1);
    EXPECT_EQ(Material().animated, 1);
    EXPECT_EQ(Material().frame_count, c.frames);
    EXPECT_NE(Material().texture, 999u);
    EXPECT_EQ(Material().texture, Frames(Material())[0]);
  }
  // g_common is global, so the made-up id is taken out again before the test ends.
  g_common.common_textures[1] = 0;
}

TEST_F(MaterialTest, TheStageListComesBeforeTheCommonTextures) {
  plat::TextureId listed = 0;
  WriteBmpFile("listed.bmp");
  ASSERT_EQ(LoadTextureFromFile("listed.bmp", &listed), 1);
  g_common.list_textures = {listed};
  // Names and textures are paired by position. This name is also the one of common slot 6, so both
  // searches could answer it, and shared_texture alone could not tell them apart; the id compared
  // below does.
  g_common.list_names = {"model/common_data/board.bmp"};
  // Counted after the listed texture exists, so a release that wrongly took it along would leave
  // the count one short.
  const size_t textures = Gpu().LiveTextures();
  ASSERT_EQ(LoadNamed("model/common_data/board.bmp"), 1);
  EXPECT_EQ(Material().texture, listed);
  EXPECT_EQ(Material().shared_texture, 1);
  part_.Release();
  EXPECT_EQ(Gpu().LiveTextures(), textures);  // the list's texture is not the material's to release
  g_common.list_names.clear();                // names freed: the list finds nothing
  EXPECT_EQ(g_common.FindTexture("model/common_data/board.bmp"), 0u);
}

TEST_F(MaterialTest, CommonNames) {
  WriteBmpFile("star.bmp");
  ASSERT_EQ(LoadTextureFromFile("star.bmp", &g_common.common_textures[1]), 1);
  const size_t textures = Gpu().LiveTextures();
  ASSERT_EQ(LoadNamed("model/common_data/common_star.bmp"), 1);
  EXPECT_EQ(Material().texture, g_common.common_textures[1]);
  EXPECT_EQ(Material().shared_texture, 1);
  part_.Release();
  EXPECT_EQ(Gpu().LiveTextures(), textures);
  ClearAlerts();
  // A name under model/common_data/ that is not in the table fails the load with its own message;
  // it does not end in the "does not exist" report that a missing image file gets.
  EXPECT_EQ(LoadNamed("model/common_data/common_sun.bmp"), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "model/common_data/common_sun.bmpは定義されていない共通テクスチャです。");
  // The ten names, in slot order, are the ".bmp" names whatever file each slot loads.
  const char* names[] = {"common_shadow", "common_star", "fboost_fire", "fboost_core", "fboost_hadou",
                         "side_boost_hadou", "board", "energy", "yajirusi", "shadow_sikaku"};
  for (int i = 0; i < 10; ++i) {
    // The ids 100 to 109 stand for no real texture; they are compared, not drawn. Clearing the
    // slot at the end of each round means a name that hit an earlier slot by mistake would get 0
    // instead of a plausible id.
    g_common.common_textures[i] = static_cast<plat::TextureId>(100 + i);
    const std::string n = std::string("model/common_data/") + names[i] + ".bmp";
    EXPECT_EQ(CMaterial::FindCommonTexture(n.c_str()), static_cast<plat::TextureId>(100 + i)) << n;
    // The same stem with .dds finds nothing: the extension is part of the match.
    EXPECT_EQ(CMaterial::FindCommonTexture((std::string("model/common_data/") + names[i] + ".dds").c_str()), 0u);
    g_common.common_textures[i] = 0;
  }
}

TEST_F(MaterialTest, ImageFilesBmpThenDds) {
  WriteDdsFile("only.dds");
  // The two files differ in shape, 3 by 1 against 1 by 3, so the width of the loaded texture tells
  // which one was read.
  WriteBmpFile("both.bmp", 3, 1);
  WriteDdsFile("both.dds", 1, 3);
  struct Case {
    const char* name;
    int result;
    int width;
    const char* message;
  };
  // The search replaces the last three characters of the name with bmp, then with dds. So only.bmp
  // falls through to only.dds, and both.png becomes both.bmp. With the CR, the three characters
  // dropped from "tex.bmp\r" are m, p and the CR, which leaves "tex.b" and gives tex.bbmp. A
  // missing file is reported under its .bmp name.
  const Case cases[] = {
      {"only.bmp", 1, 2, nullptr},
      {"both.png", 1, 3, nullptr},  // the stem's .bmp first
      {"none.tga", 0, 0, "none.bmpは存在しません。"},
      {"ab", 0, 0, "abは存在しません。"},  // too short to take an extension
      {"", 1, 0, nullptr},                // no texture
      {"tex.bmp\r", 0, 0, "tex.bbmpは存在しません。"},  // a CR stays in a name and fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAlerts();
    EXPECT_EQ(LoadNamed(c.name), c.result);
    if (c.message != nullptr) {
      ASSERT_EQ(Alerts().size(), 1u);
      EXPECT_EQ(Alerts()[0], c.message);
      continue;
    }
    EXPECT_EQ(Alerts().size(), 0u);
    // Failing cases have already left the loop, so width 0 here means the empty name, which loads
    // without a texture and without a report.
    if (c.width == 0) {
      EXPECT_EQ(Material().texture, 0u);
      continue;
    }
    int w = 0, h = 0;
    ASSERT_EQ(Gpu().TextureSize(Material().texture, w, h), plat::Status::Ok);
    EXPECT_EQ(w, c.width);
  }
}

TEST_F(MaterialTest, ABrokenImageIsReportedWithTheDeviceText) {
  // The file exists and starts with the BM signature, so the search finds it and the failure comes
  // from creating the texture. The check looks for the fixed part of the message and leaves the
  // device's text open.
  WriteFile("bad.bmp", "BM not really");
  EXPECT_EQ(LoadNamed("bad.bmp"), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("D3DXCreateTextureFromFileExに失敗"), std::string::npos);
}

TEST_F(MaterialTest, TxaPlayback) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  struct Case {
    const char* name;
    int d0, d1, roop;
    std::vector<int> frames;  // the frame shown at each draw
  };
  // A frame of duration d is shown for d + 1 draws, except that the showing right after the load
  // lasts d. With 2 and 2 that gives two draws of frame 0, then three of frame 1, three of frame 0
  // and so on. With a first duration of 0 the first draw already moves on, and frame 1 with
  // duration 3 stays for four draws.
  const Case cases[] = {
      {"durations 2 and 2, looping", 2, 2, 1, {0, 0, 1, 1, 1, 0, 0, 0, 1}},
      {"loop 0 keeps the last frame", 1, 1, 0, {0, 1, 1, 1, 1, 1}},
      {"a first duration of 0", 0, 3, 1, {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.txa", TxaBuilder().Frame("f0.bmp", c.d0).Frame("f1.bmp", c.d1).Loop(c.roop).Text());
    CMaterial m;
    ASSERT_EQ(m.LoadTxa("t.txa"), 1);
    const auto f = Frames(m);
    std::vector<int> shown;
    for (plat::TextureId t : Draws(m, static_cast<int>(c.frames.size()))) shown.push_back(t == f[0] ? 0 : 1);
    EXPECT_EQ(shown, c.frames);
    // The restart sets the texture at once; no draw is needed before frame 0 is back.
    m.RestartTxa();
    EXPECT_EQ(m.texture, f[0]);
    EXPECT_EQ(m.frame_index, 0);
  }
}

TEST_F(MaterialTest, NoTxaStepInTaskModeThree) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  WriteFile("t.txa", TxaBuilder().Frame("f0.bmp", 0).Frame("f1.bmp", 0).Text());
  CMaterial m;
  ASSERT_EQ(m.LoadTxa("t.txa"), 1);
  // With both durations 0 each draw would step. Three steps over two frames would end on frame 1,
  // so an odd number of draws keeps a wrap from hiding a step. The draws still return 1 in this
  // mode.
  g_task.SetMode(3);
  Draws(m, 3);
  EXPECT_EQ(m.frame_index, 0);
  g_task.SetMode(0);
  Draws(m, 1);
  EXPECT_EQ(m.frame_index, 1);
}

TEST_F(MaterialTest, TxaFiles) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<std::string> messages;
    int frames, first_duration, loop;
    bool second_frame_textured;
  };
  // Each case changes a copy of this builder, so CrLf() or NoFinalLf() in one case does not carry
  // over to the next.
  const TxaBuilder two = TxaBuilder().Frame("f0.bmp", 2).Frame("f1.bmp", 3).Loop(1);
  // A bad header, a frame count of 0 and a count larger than the file can hold fail the whole
  // load. A missing frame image is reported but the load still returns 1, with that frame left
  // empty. Without a loop line loop is 0, and the hand-written text shows that the last frame may
  // also lack its duration.
  const Case cases[] = {
      {"LF", TxaBuilder(two).Text(), 1, {}, 2, 2, 1, true},
      {"CR LF", TxaBuilder(two).CrLf().Text(), 1, {}, 2, 2, 1, true},
      {"no final LF", TxaBuilder(two).NoFinalLf().Text(), 1, {}, 2, 2, 1, true},
      {"a path as the last line keeps its last character", "TXANI\nx\n2\nf0.bmp\n1\nf1.bmp", 1, {}, 2, 1, 0, true},
      {"header with a blank", TxaBuilder(two).Header("TXANI ").Text(), 0,
       {"このファイルは、TXAファイルではありません。"}, 0, 0, 0, false},
      {"no frames", TxaBuilder().Count(0).Text(), 0, {"t.txaが壊れています。"}, 0, 0, 0, false},
      {"frame count beyond the file", TxaBuilder(two).Count(100000).Text(), 0, {"t.txaが壊れています。"}, 0, 0, 0,
       false},
      {"a missing frame image", TxaBuilder().Frame("f0.bmp", 4).Frame("gone.bmp", 1).Text(), 1,
       {"gone.bmpは存在しません。"}, 2, 4, 1, false},
      {"no ROOP line", TxaBuilder(two).NoRoopLine().Text(), 1, {}, 2, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAlerts();
    WriteFile("t.txa", c.text);
    const size_t textures = Gpu().LiveTextures();
    {
      // The inner block destroys the material before the textures are counted again, so the check
      // below covers its destructor, on failed loads as well.
      CMaterial m;
      EXPECT_EQ(m.LoadTxa("t.txa"), c.result);
      EXPECT_EQ(Alerts(), c.messages);
      if (c.result == 1) {
        EXPECT_EQ(m.frame_count, c.frames);
        EXPECT_EQ(m.loop, c.loop);
        ASSERT_EQ(m.txa->frames.size(), static_cast<size_t>(c.frames));
        EXPECT_TRUE(m.txa->frames[0]);
        EXPECT_EQ(static_cast<bool>(m.txa->frames[1]), c.second_frame_textured);
        EXPECT_EQ(m.txa->durations[0], c.first_duration);
      }
    }
    EXPECT_EQ(Gpu().LiveTextures(), textures);  // frames released with the material
  }
}

TEST_F(MaterialTest, CullingAndShadingStates) {
  ASSERT_EQ(LoadNamed("", 1), 1);
  BeginFrame();
  // Culling already off: a two-sided material leaves it off.
  SetCullNone(1);
  // Remembers the length of the call log, so that the counts below cover this one draw and not the
  // setup before it.
  size_t at = Gpu().calls.size();
  ASSERT_EQ(part_.Draw(), 1);
  EXPECT_EQ(CountFrom(at, GpuOp::SetCull), 0);
  EXPECT_EQ(GetCullNone(), 1);
  // Culling on: turned off for the material and back on after it.
  SetCullNone(0);
  at = Gpu().calls.size();
  ASSERT_EQ(part_.Draw(), 1);
  const auto culls = CallsFrom(at, {GpuOp::SetCull});
  ASSERT_EQ(culls.size(), 2u);
  EXPECT_EQ(culls[0].i[0], static_cast<int64_t>(plat::Cull::None));
  EXPECT_EQ(culls[1].i[0], static_cast<int64_t>(plat::Cull::CounterClockwise));
  EXPECT_EQ(GetCullNone(), 0);
  EXPECT_EQ(Gpu().state.shade, plat::Shade::Gouraud);
  EndFrame();
}

TEST_F(MaterialTest, AFailedDrawLeavesTheStates) {
  testsupport::Mod2LayerSpec l = testsupport::QuadLayer();
  l.materials[0].smooth = 0;
  l.materials[0].two_sided = 1;
  WriteFile("m.mod", OneLayer(l).Bytes());
  ASSERT_EQ(part_.LoadMod2("m.mod", 0), 1);
  BeginFrame();
  // The first indexed draw fails, so Draw returns before it reaches the steps that put shading and
  // culling back. Flat shading and culling off are therefore still set afterwards, and a caller
  // that goes on drawing has to reckon with them.
  Gpu().FailCall(GpuOp::DrawIndexed, 1);
  EXPECT_EQ(part_.Draw(), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("DrawIndexedPrimitiveに失敗"), std::string::npos);
  EXPECT_EQ(Gpu().state.shade, plat::Shade::Flat);
  EXPECT_EQ(GetCullNone(), 1);
  EndFrame();
}

TEST_F(MaterialTest, CopiesShareTxaFramesAndKeepTheirOwnPosition) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  WriteFile("t.txa", TxaBuilder().Frame("f0.bmp", 0).Frame("f1.bmp", 0).Text());
  const size_t textures = Gpu().LiveTextures();
  // Declared outside the block so that it outlives the material it was copied from. The frames are
  // held jointly and go when the last holder releases them, while frame_index belongs to each
  // material: one draw of m moves m to 1 and leaves the copy at 0.
  CMaterial copy;
  {
    CMaterial m;
    ASSERT_EQ(m.LoadTxa("t.txa"), 1);
    copy.CopyFrom(m);
    Draws(m, 1);
    EXPECT_EQ(m.frame_index, 1);
    EXPECT_EQ(copy.frame_index, 0);
  }
  EXPECT_EQ(Gpu().LiveTextures(), textures + 2);  // the copy still uses them
  Draws(copy, 1);
  EXPECT_EQ(copy.texture, Frames(copy)[1]);
  copy.Release();
  EXPECT_EQ(Gpu().LiveTextures(), textures);
}

}  // namespace
