// libFuzzer harness of the texture-list loader: each input is written to a
// file in a scratch folder that holds one decodable image the seeds name,
// loaded as the stage's texture list, looked up and released. A failure
// without exactly one report, textures left alive, or any sanitizer report
// ends the run.
#include <cstdint>

#include "harness.h"
#include "support/txl_fuzz.h"

using fuzzharness::Platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("txl");
  testsupport::TxlFuzzSetUp(Platform());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzharness::Require(testsupport::FuzzTxlOnce(Platform(), data, size).empty());
  return 0;
}
