// libFuzzer harness: the input is a BSP stage tree file.
// Loaded with BSPTree::LoadBSP over an object table of writer-made stage
// pieces; a tree that loads answers sphere queries, collects its groups and
// objects, takes one stage pass of a sphere body and of a box body and is
// released (tests/support/collision_fuzz.cpp).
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
  char folder[] = "bsp-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::perror("bsp_fuzz: working folder");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::FuzzBspInput(Platform(), data, size);
  return 0;
}
