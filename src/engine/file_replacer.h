#pragma once
// Replaces a file whole, never leaving it half-written: the bytes go to
// "<path>.tmp", which is flushed and closed and only then renamed over the
// path. Any failure removes the temporary file and leaves the old file as it
// was. The saves of replays and of game.sav both go through it; it reports
// nothing, so each caller shows its own message (the reason stays in the
// thread's last error text for ShowError).
#include <cstddef>
#include <memory>
#include <string>

#include "platform/files.h"

class FileReplacer {
 public:
  explicit FileReplacer(const char* path);
  ~FileReplacer();  // an unfinished file is abandoned (temporary removed)
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // 1: the temporary file was created. 0: it cannot be (nothing was touched).
  int Open();
  // Appends bytes; a short write is remembered and fails Commit.
  void Write(const void* bytes, size_t n);
  bool ok() const { return file_ != nullptr && ok_; }
  // Closes the temporary file and renames it over the path. 1: done.
  // 0: a write, the close or the rename failed; the temporary file is gone
  // and the old file unchanged.
  int Commit();
  // Drops the temporary file (also done by the destructor before Commit).
  void Abandon();

  const std::string& temp_path() const { return temp_; }

 private:
  std::string path_;
  std::string temp_;
  std::unique_ptr<plat::File> file_;
  bool ok_ = false;
};
