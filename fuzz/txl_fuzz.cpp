// libFuzzer harness of the texture-list loader: each input is written to a
// file in a scratch folder that holds one decodable image the seeds name,
// loaded as the stage's texture list, looked up and released. A failure
// without exactly one report, textures left alive, or any sanitizer report
// ends the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/txl_fuzz.h"

namespace {

plat::headless::HeadlessPlatform& Platform() {
  static plat::headless::HeadlessPlatform platform;
  return platform;
}

bool EnterScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vostrel-txl-XXXXXX";
  return mkdtemp(templ.data()) != nullptr && chdir(templ.c_str()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::headless::SetMainThread();
  Platform().Install();
  if (!EnterScratchFolder()) std::abort();
  testsupport::TxlFuzzSetUp(Platform());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!testsupport::FuzzTxlOnce(Platform(), data, size).empty()) std::abort();
  return 0;
}
