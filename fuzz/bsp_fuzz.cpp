// libFuzzer harness: the input is a BSP stage tree file.
// Loaded with BSPTree::LoadBSP over an object table of writer-made stage
// pieces; a tree that loads answers sphere queries, collects its groups and
// objects, takes one stage pass of a sphere body and of a box body and is
// released (tests/support/collision_fuzz.cpp).
// Files are written in a scratch folder made at start inside the current
// directory; each input clears the recorded alerts and error.txt is removed
// every 1,000 inputs.
#include <cstdint>

#include "harness.h"
#include "support/collision_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("bsp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::FuzzBspInput(fuzzharness::Platform(), data, size);
  return 0;
}
