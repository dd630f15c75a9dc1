#pragma once
// What the fuzz harness bodies of tests/support (model_fuzz, txl_fuzz,
// collision_fuzz) share: the inputs written to files, the headless device
// the loaders use, and the tidying after each input. Plain C++ (no test
// framework); used by the libFuzzer programs (fuzz/) and by the tests that
// replay their seeds.
#include <cstddef>
#include <cstdint>

namespace plat::headless {
class HeadlessPlatform;
}

namespace testsupport {

// Writes the `size` bytes as the whole of `path` (none: an empty file).
// false when the file cannot be written whole.
bool WriteFuzzFile(const char* path, const uint8_t* data, size_t size);

// Creates the headless device (64 x 48, X8R8G8B8) and makes it the engine's
// device. The platform must be installed.
void CreateFuzzDevice(plat::headless::HeadlessPlatform& platform);

// After an input: truncates error.txt and empties the platform's logs (the
// messages shown, the files opened, the device's calls, draws and refusals),
// so that nothing grows over a run of millions of inputs.
void TidyAfterFuzzInput(plat::headless::HeadlessPlatform& platform);

}  // namespace testsupport
