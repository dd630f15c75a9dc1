#pragma once
// The settings file with the Windows profile functions' semantics
// (GetPrivateProfileInt/String, WritePrivateProfileString). Any thread: every
// call re-reads the file under one process-wide mutex.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace plat {

class IniFile {
 public:
  IniFile(FileSystem& fs, std::string path);

  // Decimal with an optional sign, up to the first non-digit, 32-bit wrap;
  // text without digits reads 0. Missing file, section or key, or an empty
  // value: `def`.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;
  // The value cut to max_bytes (never inside a double-byte character);
  // missing: `def`; present but empty: "".
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t max_bytes = 255) const;
  // Replaces the first matching key's value in place, keeping every other byte;
  // adds the key or section when missing, creates the file when missing.
  // Atomic: written to "<path>.tmp", then renamed. FAILED leaves the old file.
  Status SetString(std::string_view section, std::string_view key, std::string_view value);

  const std::string& path() const { return path_; }

 private:
  FileSystem& fs_;
  std::string path_;
};

}  // namespace plat
