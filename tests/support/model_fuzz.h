#pragma once
// The bodies of the model loaders' fuzz harnesses, shared by the libFuzzer
// programs (fuzz/) and the test that replays their seeds in the normal test
// build. Plain C++ (no test framework).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/ani_writer.h"

namespace testsupport {

// Creates the headless device the loaders draw on and makes it the
// engine's device. The platform must be installed and the current folder
// a scratch folder.
void ModelFuzzSetUp(plat::headless::HeadlessPlatform& platform);

// One input, written to a file in the current folder, loaded, exercised
// when it loaded (played, stitched, relit, drawn), released. Then error.txt
// is truncated and the platform's logs are emptied. "" when every check
// held, else what broke (a failed load that kept data, device buffers or
// textures left alive, a device call the headless device refused).
std::string FuzzAniOnce(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size);
// Layers 0 and 1 of the input.
std::string FuzzMod2Once(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size);

// The seed corpora: the valid files and every named variant.
std::vector<NamedFile> AniSeeds();
std::vector<NamedFile> Mod2Seeds();

}  // namespace testsupport
