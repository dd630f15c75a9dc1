// libFuzzer harness: the input is a COLF collision volume file.
// Loaded with CollisionShape::LoadCol; a volume that loads is placed rotated
// and scaled, tested against a sphere and a box in both orders, against a
// segment, copied and released (tests/support/collision_fuzz.cpp).
// Files are written in a scratch folder made at start inside the current
// directory; each input clears the recorded alerts and error.txt is removed
// every 1,000 inputs.
#include <cstdint>

#include "harness.h"
#include "support/collision_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("colf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::FuzzColfInput(fuzzharness::Platform(), data, size);
  return 0;
}
