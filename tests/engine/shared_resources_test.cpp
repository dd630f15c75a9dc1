// The shared scene resources loaded at start-up: the common textures, the
// seven effects and the six sound effects, in that order and stopping at the
// first failure, and their release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/dm_audio.h"
#include "device_test_fixture.h"
#include "engine/common_data.h"
#include "engine/game_init.h"
#include "support/shared_data_writer.h"

namespace {

using devicetest::DeviceFixture;

class SharedResourcesTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    CreateAndSetUp();
    ASSERT_EQ(InitDMAudio(), 1);
    g_common.Clear();
    testsupport::WriteSharedDataSet(".");
  }
  void TearDown() override {
    g_common.Release();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
    EXPECT_EQ(Gpu().LiveBuffers(), 0u);
    EXPECT_EQ(testsupport::Headless().audio.LiveClips(), 0u);
    ReleaseDMAudio();
    DeviceFixture::TearDown();
  }
};

TEST_F(SharedResourcesTest, TheMinimalSetLoadsAndIsReleasedWhole) {
  ASSERT_EQ(g_common.Load(), 1);
  EXPECT_TRUE(Alerts().empty());
  for (int i = 0; i < CommonData::kCommonTextureCount; ++i) EXPECT_NE(g_common.common_textures[i], 0u) << i;
  for (int i = 0; i < CommonData::kSharedEffectCount; ++i) {
    SCOPED_TRACE(kSharedEffectFiles[i]);
    const Effect& e = g_common.effects[i];
    ASSERT_NE(e.parts_model, nullptr);
    EXPECT_GT(e.parts_model->GetPartCount(), 0);
    EXPECT_EQ(e.task_type, 6);
  }
  for (int i = 0; i < CommonData::kSharedSoundCount; ++i) EXPECT_NE(g_common.sounds[i].clip, 0u) << i;
  // Only the zone holds a second animation: the one that closes it.
  for (int i = 0; i < CommonData::kSharedEffectCount; ++i)
    EXPECT_EQ(g_common.effects[i].animations[1] != nullptr, i == kZoneEffect) << i;
  CAniData closing;
  ASSERT_EQ(closing.Load(kZoneCloseAnimation, 0), 1);
  EXPECT_EQ(g_common.effects[kZoneEffect].animations[1]->GetEndFrame(), closing.GetEndFrame());
  closing.Release();

  EXPECT_GT(Gpu().LiveBuffers(), 0u);
  g_common.Release();
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
  EXPECT_EQ(Gpu().LiveBuffers(), 0u);
  EXPECT_EQ(testsupport::Headless().audio.LiveClips(), 0u);
  for (const Effect& e : g_common.effects) EXPECT_EQ(e.parts_model, nullptr);
}

// One file of each group missing: its loader's message, 0, the groups
// before it loaded and nothing of the later ones: textures, then effects,
// then sounds.
TEST_F(SharedResourcesTest, AMissingFileStopsTheLoadWithItsMessage) {
  struct Case {
    const char* file;
    const char* message;
    int groups_loaded;  // whole groups loaded before the failure
  };
  const Case cases[] = {
      {"model/common_data/energy.bmp", "D3DXCreateTextureFromFileExに失敗", 0},
      {"model/effect/ribon/main.pty", "model/effect/ribon/main.ptyが見つかりません。", 1},
      {"model/effect/end_enemy/zone.ani", "model/effect/end_enemy/zone.aniが見つかりません。", 1},
      {"sound/item/torii.wav", "sound/item/torii.wavを開くのに失敗", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::WriteSharedDataSet(".");
    ASSERT_EQ(std::remove(c.file), 0);
    testsupport::Headless().dialogs.Reset();
    EXPECT_EQ(g_common.Load(), 0);
    const std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(c.message), std::string::npos) << alerts[0];
    EXPECT_EQ(g_common.common_textures[9] != 0, c.groups_loaded >= 1);
    EXPECT_EQ(g_common.effects[6].parts_model != nullptr, c.groups_loaded >= 2);
    EXPECT_EQ(g_common.sounds[0].clip != 0, c.groups_loaded >= 2);
    EXPECT_EQ(g_common.sounds[5].clip, 0u);
    g_common.Release();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
    EXPECT_EQ(Gpu().LiveBuffers(), 0u);
  }
}

// The start-up's step: a missing effect ends GameInit with 0; GameRelease
// gives back what a good or a failed start took.
TEST_F(SharedResourcesTest, GameInitLoadsAndGameReleaseFrees) {
  ASSERT_EQ(GameInit(), 1);
  EXPECT_NE(g_common.effects[0].parts_model, nullptr);
  GameRelease();
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
  EXPECT_EQ(Gpu().LiveBuffers(), 0u);

  ASSERT_EQ(std::remove("model/effect/torii/torii.pty"), 0);
  EXPECT_EQ(GameInit(), 0);
  GameRelease();
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
  EXPECT_EQ(Gpu().LiveBuffers(), 0u);
}

}  // namespace
