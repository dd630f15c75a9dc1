#pragma once
// The bodies of the COLF and BSP fuzz harnesses and their seeds, shared by
// the libFuzzer programs (fuzz/) and the test that replays the seeds in the
// normal test build. Each body writes the input to a file in the current
// directory, loads it and, when the load succeeds, uses the result. Plain
// C++ (no test framework); main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat::headless {
class HeadlessPlatform;
}

namespace testsupport {

// COLF: the volume placed rotated and scaled (twice, so it has a sweep),
// CheckHit against a sphere and a box in both orders, a face-list test,
// CheckLineHit, a copy and the releases.
void FuzzColfInput(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size);
// BSP: with a few mesh objects (and a sphere) in the object table,
// GetLeaves for several spheres, CollectPolygonGroups, one stage pass of a
// sphere object and of a box, and the Release.
void FuzzBspInput(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size);

// The seeds: every valid fixture of the writers and every named broken
// variant, as (file name, bytes).
std::vector<std::pair<std::string, std::string>> ColfSeeds();
std::vector<std::pair<std::string, std::string>> BspSeeds();

}  // namespace testsupport
