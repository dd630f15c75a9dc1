// libFuzzer harness of the MOD2 loader: each input is written to a file in a
// scratch folder and layers 0 and 1 are loaded, copied, stitched, relit,
// drawn on the headless device and released. A failed load that keeps data,
// device objects left alive, a device call the headless device refuses, or
// any sanitizer report ends the run.
#include <cstdint>

#include "harness.h"
#include "support/model_fuzz.h"

using fuzzharness::Platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("mod2");
  testsupport::ModelFuzzSetUp(Platform());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzharness::Require(testsupport::FuzzMod2Once(Platform(), data, size).empty());
  return 0;
}
