#pragma once
// Writer of CLSF collision sets for fixtures: the COLF files it names are
// written first, by relative path, then the set's text. Plain C++.
#include <optional>
#include <string>
#include <vector>

#include "support/bytes_writer.h"

namespace testsupport {

// A volume file the set names; without bytes it is not written (missing).
struct ClsVolume {
  std::string path;
  std::optional<std::string> bytes;
};

// One binding record as its three number lines (part, count, first).
struct ClsRecord {
  std::string part, count, first;
  ClsRecord(int p, int c, int f) : part(std::to_string(p)), count(std::to_string(c)), first(std::to_string(f)) {}
  ClsRecord(std::string p, std::string c, std::string f)
      : part(std::move(p)), count(std::move(c)), first(std::move(f)) {}
};

enum class ClsEnd { kEndLine, kEndBare, kNone };  // "END\n", "END" as the last bytes, no "END"

struct ClsBuilder {
  std::string first_line = "CLSF";
  std::string parts = "1";  // line 2
  ClsVolume base;
  std::optional<std::string> volume_count;  // forced line 5 (default: volumes.size())
  std::vector<ClsVolume> volumes;
  std::vector<ClsRecord> records;
  ClsEnd end = ClsEnd::kEndLine;
  bool crlf = false;
  std::optional<size_t> cut_lines;  // only the first n lines are written

  ClsBuilder(int n, ClsVolume base_volume, std::vector<ClsVolume> volume_list, std::vector<ClsRecord> record_list,
             ClsEnd end_style = ClsEnd::kEndLine);

  std::vector<std::string> Lines() const;
  std::string Text() const;
  // Writes every volume that has bytes, then the set at `path`.
  bool Write(const std::string& path) const;
};

}  // namespace testsupport
