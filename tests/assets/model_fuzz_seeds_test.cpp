// The fuzz harnesses of the model loaders run over their seed corpora (the
// valid files and every named variant) and every cut of the valid files,
// in the normal test build.
#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"
#include "support/le_bytes.h"
#include "support/model_fuzz.h"

namespace {

using modeltest::ModelTest;

class ModelFuzzSeedsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    SetDefaultLights();  // as the harnesses run
  }
  template <typename Body>
  void Replay(const std::vector<testsupport::NamedFile>& seeds, Body body) {
    for (const testsupport::NamedFile& s : seeds) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(body(testsupport::Headless(), reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size()), "");
      if (s.name != "valid") continue;
      testsupport::ForEachPrefix(s.bytes, [&](const std::string& cut) {
        SCOPED_TRACE(cut.size());
        EXPECT_EQ(body(testsupport::Headless(), reinterpret_cast<const uint8_t*>(cut.data()), cut.size()), "");
      });
    }
  }
};

TEST_F(ModelFuzzSeedsTest, AniSeeds) { Replay(testsupport::AniSeeds(), testsupport::FuzzAniOnce); }

TEST_F(ModelFuzzSeedsTest, Mod2Seeds) { Replay(testsupport::Mod2Seeds(), testsupport::FuzzMod2Once); }

}  // namespace
