// make-sample-data <data-folder>: writes the sample data the game starts
// with into <data-folder>, made by the fixture writers (small procedural
// pictures, flat meshes, short blips).
//
// The folder may also hold files of the user's own, and the user may have
// replaced a sample file with a real one. A file of the set is therefore
// written only when it is missing, when it already holds what this tool
// writes, or when it still holds exactly what this tool wrote last time (the
// manifest ".make-sample-data" beside the files keeps a hash of each file it
// wrote). A file changed since is kept and named in the output; delete it to
// have the sample back. Files outside the set are never touched. Every file
// goes to a temporary name first and is renamed into place, so an
// interrupted run leaves no half-written file.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/shared_data_writer.h"

namespace {

constexpr char kManifest[] = ".make-sample-data";

using testsupport::DataFile;

// Every file the tool owns, in writing order.
std::vector<DataFile> SampleData() { return testsupport::SharedDataSet(); }

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string HashText(uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

// The file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes beside the target under a temporary name, then renames it over.
bool WriteAtomically(const std::filesystem::path& target, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    std::fprintf(stderr, "make-sample-data: cannot make %s: %s\n", target.parent_path().c_str(), ec.message().c_str());
    return false;
  }
  std::filesystem::path tmp = target;
  tmp += ".make-sample-data.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
      std::fprintf(stderr, "make-sample-data: cannot write %s: %s\n", tmp.c_str(), std::strerror(errno));
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::fprintf(stderr, "make-sample-data: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

// The manifest: one line "<16 hex digits> <relative path>" per file the tool
// wrote. Lines that do not parse are ignored (their files count as the user's).
std::map<std::string, std::string> ReadManifest(const std::filesystem::path& p) {
  std::map<std::string, std::string> hashes;
  const std::optional<std::string> text = ReadFile(p);
  if (!text) return hashes;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 18 || line[16] != ' ') continue;
    if (line.find_first_not_of("0123456789abcdef") < 16) continue;
    hashes[line.substr(17)] = line.substr(0, 16);
  }
  return hashes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: make-sample-data <data-folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::error_code root_ec;
  std::filesystem::create_directories(root, root_ec);
  if (root_ec || !std::filesystem::is_directory(root, root_ec)) {
    std::fprintf(stderr, "make-sample-data: %s is not a folder that can be written: %s\n", root.c_str(),
                 root_ec ? root_ec.message().c_str() : "not a directory");
    return 1;
  }
  const std::map<std::string, std::string> previous = ReadManifest(root / kManifest);
  std::string manifest;
  int written = 0, current = 0, kept = 0, failed = 0;
  for (const DataFile& f : SampleData()) {
    const std::filesystem::path target = root / f.path;
    const std::string hash = HashText(Fnv1a(f.bytes));
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(target, ec));
    if (exists) {
      const std::optional<std::string> old = std::filesystem::is_regular_file(target, ec) ? ReadFile(target) : std::nullopt;
      if (!old) {
        std::fprintf(stderr, "make-sample-data: keeping %s: not a readable file\n", target.c_str());
        ++kept;
        continue;
      }
      if (*old == f.bytes) {
        manifest += hash + " " + f.path + "\n";
        ++current;
        continue;
      }
      const auto it = previous.find(f.path);
      if (it == previous.end() || it->second != HashText(Fnv1a(*old))) {
        std::fprintf(stderr, "make-sample-data: keeping %s: changed since it was written (delete it to restore the sample)\n",
                     target.c_str());
        ++kept;
        continue;
      }
    }
    if (!WriteAtomically(target, f.bytes)) {
      ++failed;
      continue;
    }
    manifest += hash + " " + f.path + "\n";
    ++written;
  }
  if (!WriteAtomically(root / kManifest, manifest)) ++failed;
  std::printf("make-sample-data: %s: %d written, %d up to date, %d kept\n", root.c_str(), written, current, kept);
  return failed ? 1 : 0;
}
