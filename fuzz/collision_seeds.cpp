// Writes the seed corpus of colf_fuzz or bsp_fuzz: every valid fixture of the
// tests/support writers and every named broken variant. Run at build time;
// the corpus is never checked in.
//   collision_seeds colf|bsp <folder>
#include <cstdio>
#include <string>

#include "support/bytes_writer.h"
#include "support/collision_fuzz.h"

int main(int argc, char** argv) {
  const std::string which = argc == 3 ? argv[1] : "";
  if (which != "colf" && which != "bsp") {
    std::fprintf(stderr, "usage: collision_seeds colf|bsp <folder>\n");
    return 2;
  }
  const auto seeds = which == "colf" ? testsupport::ColfSeeds() : testsupport::BspSeeds();
  int failures = 0;
  for (const auto& [name, bytes] : seeds) {
    if (!testsupport::WriteFixture(std::string(argv[2]) + "/" + name, bytes)) {
      std::fprintf(stderr, "collision_seeds: cannot write %s/%s\n", argv[2], name.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
