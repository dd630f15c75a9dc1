// The text-mode view of a file, as the Windows runtime's "rt" streams read:
// the whole file is read at open and converted once, so Read, GetByte, Seek,
// Tell and Size all see the same converted bytes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files_internal.h"
#include "platform/last_error.h"

namespace plat::posix {
namespace {

class TextViewFile final : public File {
 public:
  explicit TextViewFile(std::vector<uint8_t> bytes) {
    Clear();
    bytes_ = std::move(bytes);
  }
  ~TextViewFile() override { Release(); }

  size_t Read(void* dst, size_t n) override {
    if (closed_) return Misuse();
    const size_t left = bytes_.size() - pos_;
    const size_t take = n < left ? n : left;
    if (take) std::memcpy(dst, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }

  int GetByte() override {
    if (closed_ || pos_ >= bytes_.size()) return -1;
    return bytes_[pos_++];
  }

  size_t Write(const void*, size_t) override { return Misuse(); }

  bool Seek(int64_t offset, int whence) override {
    if (closed_) return false;
    int64_t base = 0;
    switch (whence) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = static_cast<int64_t>(pos_); break;
      case SEEK_END: base = static_cast<int64_t>(bytes_.size()); break;
      default: return false;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return false;
    if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return false;
    pos_ = static_cast<size_t>(target);
    return true;
  }

  int64_t Tell() const override { return closed_ ? -1 : static_cast<int64_t>(pos_); }
  int64_t Size() const override { return closed_ ? -1 : static_cast<int64_t>(bytes_.size()); }

  Status Close() override {
    Release();
    closed_ = true;
    return Status::Ok;
  }

  void Clear() {
    bytes_.clear();
    pos_ = 0;
    closed_ = false;
  }
  void Release() {
    std::vector<uint8_t>().swap(bytes_);
    Clear();
  }

 private:
  // A write to a read view, or any call after Close.
  static size_t Misuse() {
    SetLastErrorFromErrno(EBADF);
    return 0;
  }

  std::vector<uint8_t> bytes_;  // the converted text
  size_t pos_ = 0;              // offset into bytes_
  bool closed_ = false;
};

}  // namespace

void ConvertTextMode(std::vector<uint8_t>& bytes) {
  size_t out = 0;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') continue;  // the LF follows
    bytes[out++] = c;
  }
  bytes.resize(out);
}

Status OpenTextView(int fd, std::unique_ptr<File>& out) {
  std::vector<uint8_t> bytes;
  const Status s = ReadAllFromFd(fd, bytes);
  const int saved = errno;
  close(fd);
  errno = saved;
  if (s != Status::Ok) return s;
  ConvertTextMode(bytes);
  out = std::make_unique<TextViewFile>(std::move(bytes));
  return Status::Ok;
}

}  // namespace plat::posix
