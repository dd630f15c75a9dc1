// The COLF and BSP fuzz harness bodies run over their seeds in the normal
// (sanitizer) build, so a fault the seeds reach shows without the fuzzer.
#include <gtest/gtest.h>

#include "engine/bsp_tree.h"
#include "support/collision_fuzz.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using namespace testsupport;

class CollisionFuzzReplayTest : public TempDirTest {
 protected:
  void TearDown() override {
    g_bsp.Release();
    TempDirTest::TearDown();
  }
};

TEST_F(CollisionFuzzReplayTest, ColfSeeds) {
  const auto seeds = ColfSeeds();
  ASSERT_GT(seeds.size(), 20u);
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    FuzzColfInput(Headless(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

TEST_F(CollisionFuzzReplayTest, BspSeeds) {
  const auto seeds = BspSeeds();
  ASSERT_GT(seeds.size(), 10u);
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    FuzzBspInput(Headless(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(g_bsp.object_count, 0) << "released after every input";
  }
}

}  // namespace
