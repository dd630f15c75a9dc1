// libFuzzer harness: the input is a COLF collision volume file.
// Loaded with CollisionShape::LoadCol; a volume that loads is placed rotated
// and scaled, tested against a sphere and a box in both orders, against a
// segment, copied and released (tests/support/collision_fuzz.cpp).
// Files are written in a working folder made at start inside the current
// directory; each input clears the recorded alerts and error.txt is removed
// every 1,000 inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/headless/headless_platform.h"
#include "support/collision_fuzz.h"

namespace {

plat::headless::HeadlessPlatform& Platform() {
  static plat::headless::HeadlessPlatform platform;
  return platform;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::headless::SetMainThread();
  Platform().Install();
  char folder[] = "colf-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::perror("colf_fuzz: working folder");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::FuzzColfInput(Platform(), data, size);
  return 0;
}
