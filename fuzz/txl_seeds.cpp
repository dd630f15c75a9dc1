// Writes the seed corpus of txl_fuzz with the texture-list writer: valid
// lists naming the harness's one image and every named broken variant. Run
// at build time:
//   txl_seeds <folder>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fuzz_common.h"
#include "support/txl_fuzz.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: txl_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  int failures = 0;
  for (const auto& [name, bytes] : testsupport::TxlSeeds()) {
    const std::string path = dir + "/" + name;
    if (!testsupport::WriteFuzzFile(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
      std::fprintf(stderr, "txl_seeds: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
