#pragma once
// Pieces shared by the POSIX file system's sources (files_posix.cpp,
// text_view.cpp, path_resolve.cpp). Not for use outside src/platform/.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace plat::posix {

// Reads everything from `fd` (from its current offset). FAILED with the
// reason in LastErrorText when a read fails; `out` then holds what was read.
Status ReadAllFromFd(int fd, std::vector<uint8_t>& out);

// The text-mode view of an open file: takes `fd` (closed here in every case),
// reads the whole file and converts it. FAILED when the read fails.
Status OpenTextView(int fd, std::unique_ptr<File>& out);

// The bytes as the text-mode view reads them: CR LF becomes LF, a lone CR
// stays, the first 1A byte ends the text.
void ConvertTextMode(std::vector<uint8_t>& bytes);

// One folder entry on disk.
struct NativeEntry {
  std::string raw;   // the name on disk
  std::string name;  // as the game sees it (ListDir's name)
  bool is_dir = false;
};

// The entries of a native folder without "." and "..", in ListDir order.
// NOT_FOUND when the folder is missing, FAILED otherwise.
Status ListNative(const std::string& native_dir, std::vector<NativeEntry>& out);

// Resolve's rules (PosixFileSystem::Resolve is this function).
Status ResolvePath(std::string_view path, std::string& native);

// The native path at which a file or folder `path` is created: an existing
// entry matching the whole path as it is, else the parent resolved and the
// game's bytes as the last component. FAILED with "No such file or
// directory" when the parent is missing or the path is empty.
Status ResolveForCreate(std::string_view path, std::string& native);

// errno after a failed call as a Status: NOT_FOUND for ENOENT and ENOTDIR,
// FAILED otherwise; the reason goes to LastErrorText.
Status StatusFromErrno(int err);

}  // namespace plat::posix
