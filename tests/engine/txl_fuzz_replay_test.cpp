// The texture-list fuzz harness body run over its seeds in the normal
// (sanitizer) build, so a fault the seeds reach shows without the fuzzer.
#include <gtest/gtest.h>

#include "device_test_fixture.h"
#include "engine/common_data.h"
#include "support/txl_fuzz.h"

namespace {

// Feeds the fuzzer's seed lists, whole and cut at every length, to the harness body on the
// headless device, then loads the well-formed seeds directly through g_common. TxlFuzzSetUp runs
// after the device fixture and the reset of g_common.
class TxlFuzzReplayTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    g_common.Clear();
    testsupport::TxlFuzzSetUp(testsupport::Headless());
  }
  void TearDown() override {
    g_common.Release();
    DeviceFixture::TearDown();
  }
};

TEST_F(TxlFuzzReplayTest, EverySeedAndEveryPrefixOfIt) {
  const auto seeds = testsupport::TxlSeeds();
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    // The bound is inclusive: n runs from no bytes at all to the complete seed.
    for (size_t n = 0; n <= bytes.size(); ++n) {
      const std::string broke =
          testsupport::FuzzTxlOnce(testsupport::Headless(), reinterpret_cast<const uint8_t*>(bytes.data()), n);
      // The harness returns a text saying what broke; an empty one means the run held.
      EXPECT_EQ(broke, "") << "first " << n << " bytes";
    }
  }
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
}

TEST_F(TxlFuzzReplayTest, TheValidSeedsLoad) {
  for (const char* name : {"one_lf", "three_mixed_ends", "empty"}) {
    SCOPED_TRACE(name);
    for (const auto& [seed, bytes] : testsupport::TxlSeeds()) {
      if (seed != name) continue;
      testsupport::WriteFile("fuzz.txl", bytes);
      // Loaded without the harness, so success and the absence of dialogs are checked directly.
      EXPECT_EQ(g_common.LoadTextureList("fuzz.txl"), 1);
      EXPECT_TRUE(Alerts().empty());
      g_common.ReleaseTextureList();
    }
  }
}

}  // namespace
