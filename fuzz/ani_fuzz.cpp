// libFuzzer harness of the ANI loader: each input is written to a file in a
// scratch folder, loaded, played (forward, blended, backward) and released.
// A failed load that keeps data, or any sanitizer report, ends the run.
#include <cstdint>

#include "harness.h"
#include "support/model_fuzz.h"

using fuzzharness::Platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("ani");
  testsupport::ModelFuzzSetUp(Platform());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzharness::Require(testsupport::FuzzAniOnce(Platform(), data, size).empty());
  return 0;
}
