#pragma once
// Files and folders, in place of the runtime library's stdio and FindFirstFile.
// Paths are the game's CP932 bytes; '\' separators from data are mapped to '/'
// (never the second byte of a double-byte character) and names are matched
// with ASCII case folding, so data made on Windows opens unchanged.
// Any thread; one File per owner.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace plat {

enum class OpenMode : uint8_t { ReadBinary, ReadText, WriteBinary, WriteText, AppendText };

struct DirEntry {
  std::string name;  // as the game sees it (CP932)
  bool is_dir = false;
};

class File {  // one owner; the destructor closes
 public:
  virtual ~File() = default;
  virtual size_t Read(void* dst, size_t n) = 0;         // bytes read; < n at end of file or error
  virtual int GetByte() = 0;                            // 0..255; -1 at end of file
  virtual size_t Write(const void* src, size_t n) = 0;  // bytes written; < n = failure, reason in LastErrorText
  virtual bool Seek(int64_t offset, int whence) = 0;    // SEEK_SET/CUR/END; false outside the file
  virtual int64_t Tell() const = 0;
  virtual int64_t Size() const = 0;
  virtual Status Close() = 0;                           // flushes; FAILED when the flush failed
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::string CurrentDir() = 0;  // raw bytes, no trailing '/'; "" when unreadable
  // ReadText is the text-mode view: CR LF reads as LF, a 1A byte ends the text.
  // NOT_FOUND when a file to read is missing, FAILED otherwise (LastErrorText says why).
  virtual Status Open(std::string_view path, OpenMode mode, std::unique_ptr<File>& out) = 0;
  virtual bool Exists(std::string_view pattern) = 0;  // '*' '?' in the last component; files or folders; silent
  // Entries without "." and "..", in byte order with ASCII letters folded to upper case.
  virtual Status ListDir(std::string_view dir, std::vector<DirEntry>& out) = 0;
  virtual Status MakeDir(std::string_view path) = 0;  // OK when the folder exists afterwards
  virtual Status Remove(std::string_view path) = 0;   // one file; NOT_FOUND when absent
  virtual Status Rename(std::string_view from, std::string_view to) = 0;  // replaces `to` atomically
  // The native path for a game path: separators mapped, then each missing
  // component looked up with ASCII folding (and as UTF-8 when it has bytes
  // >= 0x80). NOT_FOUND with `native` = the normalised path when nothing matches.
  virtual Status Resolve(std::string_view path, std::string& native) = 0;
};

// The one implementation on the real file system, used by both backends.
class PosixFileSystem final : public FileSystem {
 public:
  std::string CurrentDir() override;
  Status Open(std::string_view path, OpenMode mode, std::unique_ptr<File>& out) override;
  bool Exists(std::string_view pattern) override;
  Status ListDir(std::string_view dir, std::vector<DirEntry>& out) override;
  Status MakeDir(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Resolve(std::string_view path, std::string& native) override;
};

// Separator rule alone: '\' (not a CP932 trail byte) becomes '/', repeated '/'
// collapse, a leading "./" goes.
std::string NormalizePath(std::string_view path);

// Windows-style wildcard match of one name: '*' any run, '?' one character
// (a double-byte character counts as one), ASCII letters folded.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Reads a whole file (binary). NOT_FOUND / FAILED as Open.
Status ReadWholeFile(FileSystem& fs, std::string_view path, std::vector<uint8_t>& out);

}  // namespace plat
