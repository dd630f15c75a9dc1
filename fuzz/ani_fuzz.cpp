// libFuzzer harness of the ANI loader: each input is written to a file in a
// scratch folder, loaded, played (forward, blended, backward) and released.
// A failed load that keeps data, or any sanitizer report, ends the run.
#include <cstdint>
#include <cstdlib>

#include "support/model_fuzz.h"

namespace {

plat::headless::HeadlessPlatform& Platform() {
  static plat::headless::HeadlessPlatform platform;
  return platform;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::headless::SetMainThread();
  Platform().Install();
  if (!testsupport::EnterScratchFolder("ani")) std::abort();
  testsupport::ModelFuzzSetUp(Platform());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!testsupport::FuzzAniOnce(Platform(), data, size).empty()) std::abort();
  return 0;
}
