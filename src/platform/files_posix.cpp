// Files on the POSIX file system. Reads go through a block buffer, writes
// through one that Close flushes; AppendText writes each Write with one
// write(2) on an O_APPEND descriptor, so lines of several threads never mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files_internal.h"
#include "platform/last_error.h"

namespace plat {
namespace posix {
namespace {

// Three uses: the block a reader fetches, the point at which a writer stops gathering small
// writes, and the first buffer of ReadAllFromFd when the size gives no hint.
constexpr size_t kBufferBytes = 64 * 1024;

// Seek target within [0, size], or -1.
int64_t SeekTarget(int64_t pos, int64_t size, int64_t offset, int whence) {
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = pos; break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  int64_t target = 0;
  // A huge offset added to a non-zero base would overflow a signed integer, which is undefined, so
  // it is refused like any other bad target.
  if (__builtin_add_overflow(base, offset, &target)) return -1;
  // The end itself is a valid position: with size 100, SEEK_END and 0 gives 100, while 1 more is
  // refused. A size of -1 from a failed fstat refuses every target.
  return (target < 0 || target > size) ? -1 : target;
}

int64_t FdSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Writes all n bytes unless the system refuses; returns the bytes written.
size_t WriteFully(int fd, const uint8_t* src, size_t n) {
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again until all are gone or an
  // error stops it.
  while (done < n) {
    const ssize_t w = write(fd, src + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      break;
    }
    if (w == 0) {
      // A write that takes nothing sets no errno and would repeat forever; it is reported as a
      // full disk instead.
      SetLastErrorFromErrno(ENOSPC);
      break;
    }
    done += static_cast<size_t>(w);
  }
  return done;
}

// ReadBinary: byte-exact, served from a block buffer at pos_.
class PosixReadFile final : public File {
 public:
  explicit PosixReadFile(int fd) {
    Clear();
    fd_ = fd;
  }
  ~PosixReadFile() override { Release(); }

  size_t Read(void* dst, size_t n) override {
    if (fd_ < 0) return Misuse();
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    // A request may span blocks. With the block 0..65535 loaded, pos_ at 65530 and n = 10, the
    // first pass copies 6 bytes, then Fill loads the block at 65536 and the second pass copies 4.
    while (done < n) {
      if (!InBuffer() && !Fill()) break;
      const size_t at = static_cast<size_t>(pos_ - buf_start_);
      const size_t take = std::min(n - done, buf_.size() - at);
      std::memcpy(out + done, buf_.data() + at, take);
      done += take;
      pos_ += static_cast<int64_t>(take);
    }
    return done;
  }

  int GetByte() override {
    if (fd_ < 0) return -1;
    if (!InBuffer() && !Fill()) return -1;
    // The element is unsigned, so byte FF comes back as 255 and cannot be taken for the -1 of end
    // of file.
    return buf_[static_cast<size_t>(pos_++ - buf_start_)];
  }

  size_t Write(const void*, size_t) override { return Misuse(); }

  bool Seek(int64_t offset, int whence) override {
    if (fd_ < 0) return false;
    const int64_t target = SeekTarget(pos_, Size(), offset, whence);
    if (target < 0) return false;
    // Only the logical position moves. The block stays, and the next read reuses it if InBuffer
    // still holds; Fill uses pread, so the descriptor's own offset plays no part.
    pos_ = target;
    return true;
  }

  int64_t Tell() const override { return fd_ < 0 ? -1 : pos_; }
  int64_t Size() const override { return fd_ < 0 ? -1 : FdSize(fd_); }

  Status Close() override {
    // Clear forgets the descriptor before close runs, whatever close returns. A second Close then
    // returns Ok, and the destructor does not close the same number again.
    const int fd = fd_;
    Clear();
    if (fd >= 0 && close(fd) != 0) {
      SetLastErrorFromErrno(errno);
      return Status::Failed;
    }
    return Status::Ok;
  }

  void Clear() {
    fd_ = -1;
    pos_ = 0;
    buf_start_ = 0;
    buf_.clear();
  }
  void Release() {
    if (fd_ >= 0) close(fd_);
    Clear();
  }

 private:
  static size_t Misuse() {
    SetLastErrorFromErrno(EBADF);
    return 0;
  }
  bool InBuffer() const { return pos_ >= buf_start_ && pos_ < buf_start_ + static_cast<int64_t>(buf_.size()); }

  // Reads the block at pos_; false at end of file or on an error.
  bool Fill() {
    // The last Fill may have shrunk the vector to a short block, so it is brought back to full
    // size before each read.
    buf_.resize(kBufferBytes);
    while (true) {
      const ssize_t r = pread(fd_, buf_.data(), buf_.size(), pos_);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) SetLastErrorFromErrno(errno);
      // At end of file or on an error the buffer becomes empty, so InBuffer is false and old bytes
      // are never served for the new buf_start_.
      buf_.resize(r > 0 ? static_cast<size_t>(r) : 0);
      buf_start_ = pos_;
      return r > 0;
    }
  }

  int fd_ = -1;
  int64_t pos_ = 0;        // offset of the next byte to read
  int64_t buf_start_ = 0;  // file offset of buf_[0]
  std::vector<uint8_t> buf_;
};

// WriteBinary, WriteText (LF stays LF) and AppendText.
class PosixWriteFile final : public File {
 public:
  PosixWriteFile(int fd, bool append) {
    Clear();
    fd_ = fd;
    append_ = append;
    if (append_) {
      // Tell should start at the existing length, but a descriptor opened with O_APPEND starts at
      // offset 0 until its first write.
      const off_t end = lseek(fd_, 0, SEEK_END);
      pos_ = end < 0 ? 0 : static_cast<int64_t>(end);
    }
  }
  ~PosixWriteFile() override { Release(); }

  size_t Read(void*, size_t) override { return Misuse(); }
  int GetByte() override {
    Misuse();
    return -1;
  }

  size_t Write(const void* src, size_t n) override {
    if (fd_ < 0) return Misuse();
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (append_) {
      // One write(2): the kernel places it at the end in one piece.
      const size_t done = WriteFully(fd_, bytes, n);
      // Other writers may have extended the file since the last call, so the new position is asked
      // of the kernel rather than computed as pos_ + done.
      const off_t end = lseek(fd_, 0, SEEK_CUR);
      if (end >= 0) pos_ = static_cast<int64_t>(end);
      return done;
    }
    // Earlier bytes must reach the file before newer ones. With 60000 pending and n = 10000 the
    // sum passes 65536, so the 60000 go out first and the 10000 are then buffered. If that flush
    // fails, none of the new bytes are taken.
    if (pending_.size() + n > kBufferBytes && !Flush()) return 0;
    // Nothing is pending here: any pending byte plus an n this large would have forced the flush
    // above. Writing directly therefore keeps the order, and flushed_end_ may simply become pos_.
    if (n >= kBufferBytes) {
      const size_t done = WriteFully(fd_, bytes, n);
      pos_ += static_cast<int64_t>(done);
      flushed_end_ = pos_;
      return done;
    }
    pending_.insert(pending_.end(), bytes, bytes + n);
    pos_ += static_cast<int64_t>(n);
    // The bytes count as written although they are only in memory; a disk error for them shows up
    // in a later Write, Seek or Close.
    return n;
  }

  bool Seek(int64_t offset, int whence) override {
    // Pending bytes belong at the old offset, so they go out before lseek moves it. In append mode
    // a seek changes only what Tell reports, since O_APPEND puts the next write at the end anyway.
    if (fd_ < 0 || !Flush()) return false;
    const int64_t target = SeekTarget(pos_, Size(), offset, whence);
    if (target < 0) return false;
    if (lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    pos_ = flushed_end_ = target;
    return true;
  }

  int64_t Tell() const override { return fd_ < 0 ? -1 : pos_; }
  int64_t Size() const override {
    if (fd_ < 0) return -1;
    // Pending bytes are not in the file yet: a new file with 100 of them has size 0 on disk, and
    // this returns 100.
    return std::max(FdSize(fd_), pos_);
  }

  Status Close() override {
    if (fd_ < 0) return Status::Ok;
    // Flush comes before Clear, which would drop both the pending bytes and the descriptor.
    const bool flushed = Flush();
    const int fd = fd_;
    Clear();
    // The descriptor is closed in either case, but after a failed flush the error of close is not
    // recorded, so the flush's reason stays in LastErrorText.
    if (close(fd) != 0 && flushed) {
      SetLastErrorFromErrno(errno);
      return Status::Failed;
    }
    return flushed ? Status::Ok : Status::Failed;
  }

  void Clear() {
    fd_ = -1;
    append_ = false;
    pos_ = 0;
    flushed_end_ = 0;
    pending_.clear();
  }
  void Release() {
    if (fd_ >= 0) {
      // A destructor cannot report the result, so an owner who needs to know that the data went
      // out calls Close first.
      Flush();
      close(fd_);
    }
    Clear();
  }

 private:
  static size_t Misuse() {
    SetLastErrorFromErrno(EBADF);
    return 0;
  }

  // Writes the pending bytes; false (reason in LastErrorText) when they did
  // not all go, and what did not go is dropped so later writes stay in order.
  bool Flush() {
    if (pending_.empty()) return true;
    const size_t done = WriteFully(fd_, pending_.data(), pending_.size());
    const bool ok = done == pending_.size();
    pending_.clear();
    flushed_end_ += static_cast<int64_t>(done);
    // Takes back the bytes that were dropped. With flushed_end_ 1000 and 100 pending, pos_ is
    // 1100; if only 40 go out, both end at 1040.
    if (!ok) pos_ = flushed_end_;
    return ok;
  }

  int fd_ = -1;
  bool append_ = false;
  int64_t pos_ = 0;          // logical offset: flushed_end_ + pending bytes
  int64_t flushed_end_ = 0;  // the descriptor's offset
  std::vector<uint8_t> pending_;
};

}  // namespace

Status ReadAllFromFd(int fd, std::vector<uint8_t>& out) {
  // The size is a hint only: the file may change while it is read.
  const int64_t hint = FdSize(fd);
  // The extra byte leaves room for the read that finds the end: a 100-byte file fills 100 of 101,
  // and the next read returns 0 without the buffer being doubled.
  out.resize(hint > 0 ? static_cast<size_t>(hint) + 1 : kBufferBytes);
  size_t used = 0;
  while (true) {
    // A read into no space would return 0 and pass for end of file, so the buffer must grow first.
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t r = read(fd, out.data() + used, out.size() - used);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      const int err = r < 0 ? errno : 0;
      out.resize(used);
      if (err == 0) return Status::Ok;
      SetLastErrorFromErrno(err);
      return Status::Failed;
    }
    used += static_cast<size_t>(r);
  }
}

}  // namespace posix

std::string PosixFileSystem::CurrentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // Only ERANGE means the buffer was too small. It doubles from 4096 up to 1 MiB, after which
    // the error is reported.
    if (errno != ERANGE || buf.size() >= (1u << 20)) {
      SetLastErrorFromErrno(errno);
      return {};
    }
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

Status PosixFileSystem::Open(std::string_view path, OpenMode mode, std::unique_ptr<File>& out) {
  out.reset();
  const bool reading = mode == OpenMode::ReadBinary || mode == OpenMode::ReadText;
  std::string native;
  if (reading) {
    const Status s = posix::ResolvePath(path, native);
    if (s != Status::Ok) return s;
  } else if (posix::ResolveForCreate(path, native) != Status::Ok) {
    return Status::Failed;
  }

  int flags = O_CLOEXEC;
  if (reading) flags |= O_RDONLY;
  else if (mode == OpenMode::AppendText) flags |= O_WRONLY | O_CREAT | O_APPEND;
  else flags |= O_WRONLY | O_CREAT | O_TRUNC;
  int fd = -1;
  do {
    fd = open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const Status s = posix::StatusFromErrno(errno);
    // NOT_FOUND is kept for reading; a failed open for writing is Failed whatever the cause.
    return reading ? s : Status::Failed;
  }
  struct stat st;
  // Opening a folder read-only succeeds on POSIX, so the type is checked before a File is built on
  // it.
  const int stat_err = fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  if (stat_err != 0) {
    SetLastErrorFromErrno(stat_err);
    close(fd);
    return Status::Failed;
  }

  switch (mode) {
    // OpenTextView owns fd from here on, so its failure needs no close in this function.
    case OpenMode::ReadText: return posix::OpenTextView(fd, out);
    case OpenMode::ReadBinary: out = std::make_unique<posix::PosixReadFile>(fd); break;
    case OpenMode::AppendText: out = std::make_unique<posix::PosixWriteFile>(fd, true); break;
    case OpenMode::WriteBinary:
    case OpenMode::WriteText: out = std::make_unique<posix::PosixWriteFile>(fd, false); break;
  }
  return Status::Ok;
}

Status PosixFileSystem::ListDir(std::string_view dir, std::vector<DirEntry>& out) {
  out.clear();
  std::string native;
  if (!dir.empty()) {
    const Status s = posix::ResolvePath(dir, native);
    if (s != Status::Ok) return s;
  }
  std::vector<posix::NativeEntry> entries;
  const Status s = posix::ListNative(native, entries);
  if (s != Status::Ok) return s;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back({std::move(e.name), e.is_dir});
  return Status::Ok;
}

Status PosixFileSystem::MakeDir(std::string_view path) {
  std::string native;
  if (posix::ResolveForCreate(path, native) != Status::Ok) return Status::Failed;
  if (mkdir(native.c_str(), 0777) == 0) return Status::Ok;
  // The stat below may overwrite errno, and the reason reported must be mkdir's.
  const int err = errno;
  struct stat st;
  // An existing folder, or a link to one, is success; a plain file of that name fails with the
  // EEXIST reason.
  if (err == EEXIST && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::Ok;
  SetLastErrorFromErrno(err);
  return Status::Failed;
}

Status PosixFileSystem::Remove(std::string_view path) {
  std::string native;
  const Status s = posix::ResolvePath(path, native);
  if (s != Status::Ok) return s;
  struct stat st;
  // lstat does not follow links, so a link to a folder is removed as a link, while a real folder
  // is refused.
  if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastErrorFromErrno(EISDIR);
    return Status::Failed;
  }
  if (unlink(native.c_str()) != 0) return posix::StatusFromErrno(errno);
  return Status::Ok;
}

Status PosixFileSystem::Rename(std::string_view from, std::string_view to) {
  std::string native_from, native_to;
  const Status s = posix::ResolvePath(from, native_from);
  if (s != Status::Ok) return s;
  if (posix::ResolveForCreate(to, native_to) != Status::Ok) return Status::Failed;
  if (rename(native_from.c_str(), native_to.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return Status::Failed;
  }
  return Status::Ok;
}

Status ReadWholeFile(FileSystem& fs, std::string_view path, std::vector<uint8_t>& out) {
  std::unique_ptr<File> f;
  const Status s = fs.Open(path, OpenMode::ReadBinary, f);
  if (s != Status::Ok) return s;
  const int64_t size = f->Size();
  if (size < 0) {
    f->Close();
    return Status::Failed;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A short read either set a reason or met a file that shrank meanwhile.
  const std::string previous = LastErrorText();
  // Cleared so that, after a short read, an empty text can only mean the file ended early. With 60
  // of 100 bytes read and no reason set, EIO is reported.
  SetLastErrorText("");
  const size_t got = bytes.empty() ? 0 : f->Read(bytes.data(), bytes.size());
  const Status closed = f->Close();
  if (got != bytes.size()) {
    if (LastErrorText().empty()) SetLastErrorFromErrno(EIO);
    return Status::Failed;
  }
  if (closed != Status::Ok) return closed;
  // Success puts back the earlier reason. `out` is assigned only here, so a failure leaves the
  // caller's bytes as they were.
  SetLastErrorText(previous);
  out = std::move(bytes);
  return Status::Ok;
}

}  // namespace plat
