#pragma once
// The smallest data set the game starts with: the ten common textures, the
// seven shared effects (PRT lists of MOD2 layers, each with a short ANI
// played once and, for some, a .cfg that billboards them and draws them
// translucent), the enemy's closing-zone animation and the six sound
// effects. Everything is made by code: small procedural pictures, flat
// coloured meshes, short blips. Plain C++ (no test framework): the tests
// write it into their temporary folder, tools/make-sample-data into a data
// folder.
#include <string>
#include <vector>

namespace testsupport {

struct DataFile {
  std::string path;   // relative to the data folder, '/' separated
  std::string bytes;
};

// Every file of the set with its contents, in a fixed order (the same bytes
// on every call).
std::vector<DataFile> SharedDataSet();

// The relative paths SharedDataSet writes, in its order.
const std::vector<std::string>& SharedDataFiles();

// Writes `bytes` to `path`, making its folders. false when the file cannot
// be written whole.
bool WriteDataFile(const std::string& path, const std::string& bytes);

// Writes the whole set under `root` (folders made as needed, files of the
// set overwritten, nothing else touched). false when a file could not be
// written (the others are still tried).
bool WriteSharedDataSet(const std::string& root);

}  // namespace testsupport
