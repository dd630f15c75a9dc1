// Writes the seed corpora of the model harnesses with the fixture writers:
// the valid files and every named variant. Run at build time:
//   model_seeds ani|mod2 <folder>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_common.h"
#include "support/model_fuzz.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "ani") != 0 && std::strcmp(argv[1], "mod2") != 0)) {
    std::fprintf(stderr, "usage: model_seeds ani|mod2 <folder>\n");
    return 2;
  }
  const std::string dir = argv[2];
  mkdir(dir.c_str(), 0755);
  const std::vector<testsupport::NamedFile> seeds =
      std::strcmp(argv[1], "ani") == 0 ? testsupport::AniSeeds() : testsupport::Mod2Seeds();
  int failures = 0;
  for (const testsupport::NamedFile& s : seeds) {
    const std::string path = dir + "/" + s.name;
    if (!testsupport::WriteFuzzFile(path.c_str(), reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size())) {
      std::fprintf(stderr, "model_seeds: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
