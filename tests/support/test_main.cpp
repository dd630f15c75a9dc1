// The main of every test executable: installs the headless platform for the
// whole process, then runs the tests.
#include <gtest/gtest.h>

#include "support/headless_env.h"

namespace testsupport {

plat::headless::HeadlessPlatform& Headless() {
  static plat::headless::HeadlessPlatform platform;
  return platform;
}

namespace {
class HeadlessEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    plat::headless::SetMainThread();
    Headless().Install();
  }
};
}  // namespace

}  // namespace testsupport

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new testsupport::HeadlessEnvironment);
  return RUN_ALL_TESTS();
}
