#pragma once
// Writes a fixture file whole, making its folders. Header-only: the audio
// writers that use it are also linked by the real-backend tests, which have
// no headless helpers.
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport
