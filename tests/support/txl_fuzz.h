#pragma once
// The body of the texture-list fuzz harness, shared by the libFuzzer program
// (fuzz/) and the test that replays its seeds in the normal test build.
// Plain C++ (no test framework).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace testsupport {

// The one image the seeds name, written into the current folder.
inline constexpr const char* kTxlFuzzImage = "t.bmp";

// Creates the headless device the textures load on, makes it the engine's
// device and writes kTxlFuzzImage (a 2 x 2 24-bit BMP) into the current
// folder. The platform must be installed and the current folder a scratch
// folder.
void TxlFuzzSetUp(plat::headless::HeadlessPlatform& platform);

// One input, written to "fuzz.txl", loaded as the texture list, looked up,
// released. Then error.txt is truncated and the platform's logs emptied.
// "" when every check held, else what broke (a failure without exactly one
// report, a success with one, a loaded entry without its texture, textures
// left alive after the release).
std::string FuzzTxlOnce(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size);

// The seed corpus: valid lists naming kTxlFuzzImage and the named broken
// variants, as (file name, bytes).
std::vector<std::pair<std::string, std::string>> TxlSeeds();

}  // namespace testsupport
