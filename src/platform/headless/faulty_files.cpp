/*
 * Wraps a real file system and makes chosen operations fail by path pattern. Each operation first
 * looks through the fault lists under the mutex, then either reports a scripted error or forwards
 * to real_ with the mutex released. Open also records its outcome, and wraps the file in a
 * ShortWriteFile when a write budget applies. Faults stay in force until Reset, and they affect
 * only operations that start after they were added.
 */
#include <algorithm>

#include "platform/headless/headless_platform.h"
#include "platform/last_error.h"

namespace plat::headless {

namespace {

bool AnyMatch(const std::vector<std::string>& globs, std::string_view path) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const std::string& g) { return MatchWildcard(g, path); });
}

// A file whose writes stop short once a byte budget is spent, as on a full disk.
class ShortWriteFile final : public File {
 public:
  ShortWriteFile(std::unique_ptr<File> inner, size_t budget) : inner_(std::move(inner)), budget_(budget) {}
  size_t Read(void* dst, size_t n) override { return inner_->Read(dst, n); }
  int GetByte() override { return inner_->GetByte(); }
  size_t Write(const void* src, size_t n) override {
    // With a budget of 10, two writes of 8 bytes return 8 and then 2, and later ones return 0
    // without reaching the inner file. The budget drops by what was really written, not by what
    // was asked for.
    const size_t allowed = std::min(n, budget_);
    const size_t done = allowed ? inner_->Write(src, allowed) : 0;
    budget_ -= done;
    if (done < n) SetLastErrorText("No space left on device");
    return done;
  }
  bool Seek(int64_t offset, int whence) override { return inner_->Seek(offset, whence); }
  int64_t Tell() const override { return inner_->Tell(); }
  int64_t Size() const override { return inner_->Size(); }
  Status Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<File> inner_;
  size_t budget_;
};

bool IsWrite(OpenMode m) { return m == OpenMode::WriteBinary || m == OpenMode::WriteText || m == OpenMode::AppendText; }

}  // namespace

std::string FaultyFileSystem::CurrentDir() {
  if (fail_current_dir_) return {};
  return real_.CurrentDir();
}

Status FaultyFileSystem::Open(std::string_view path, OpenMode mode, std::unique_ptr<File>& out) {
  bool fail = false;
  // SIZE_MAX stands for no limit. When several write faults match the path, the smallest byte
  // count wins.
  size_t budget = SIZE_MAX;
  {
    std::lock_guard lock(mutex_);
    for (const auto& f : open_faults_)
      if (f.mode == mode && MatchWildcard(f.glob, path)) fail = true;
    if (IsWrite(mode))
      for (const auto& f : write_faults_)
        if (MatchWildcard(f.glob, path)) budget = std::min(budget, f.bytes);
  }
  Status s = Status::Failed;
  if (fail) {
    SetLastErrorText("Permission denied");
  } else {
    s = real_.Open(path, mode, out);
    // The budget is copied into the wrapper, so each open starts with the full amount and a later
    // Reset does not lift the limit on a file already open.
    if (s == Status::Ok && budget != SIZE_MAX) out = std::make_unique<ShortWriteFile>(std::move(out), budget);
  }
  // Locked again because the real open ran without the mutex. Records are therefore in order of
  // completion, and scripted failures are recorded as well.
  std::lock_guard lock(mutex_);
  opens_.push_back({std::string(path), mode, s});
  return s;
}

Status FaultyFileSystem::MakeDir(std::string_view path) {
  {
    std::lock_guard lock(mutex_);
    if (AnyMatch(mkdir_faults_, path)) {
      SetLastErrorText("Permission denied");
      return Status::Failed;
    }
  }
  return real_.MakeDir(path);
}

Status FaultyFileSystem::Remove(std::string_view path) {
  {
    std::lock_guard lock(mutex_);
    if (AnyMatch(remove_faults_, path)) {
      SetLastErrorText("Permission denied");
      return Status::Failed;
    }
  }
  return real_.Remove(path);
}

Status FaultyFileSystem::Rename(std::string_view from, std::string_view to) {
  {
    std::lock_guard lock(mutex_);
    // A match on either end is enough, so a fault can name the source or the destination.
    if (AnyMatch(rename_faults_, from) || AnyMatch(rename_faults_, to)) {
      SetLastErrorText("Permission denied");
      return Status::Failed;
    }
  }
  return real_.Rename(from, to);
}

void FaultyFileSystem::FailOpen(std::string glob, OpenMode mode) {
  std::lock_guard lock(mutex_);
  open_faults_.push_back({std::move(glob), mode});
}
void FaultyFileSystem::FailWriteAfter(std::string glob, size_t bytes) {
  std::lock_guard lock(mutex_);
  write_faults_.push_back({std::move(glob), bytes});
}
void FaultyFileSystem::FailMakeDir(std::string glob) {
  std::lock_guard lock(mutex_);
  mkdir_faults_.push_back(std::move(glob));
}
void FaultyFileSystem::FailRename(std::string glob) {
  std::lock_guard lock(mutex_);
  rename_faults_.push_back(std::move(glob));
}
void FaultyFileSystem::FailRemove(std::string glob) {
  std::lock_guard lock(mutex_);
  remove_faults_.push_back(std::move(glob));
}

void FaultyFileSystem::Reset() {
  // Clears the open records along with the faults; files already created through real_ stay.
  std::lock_guard lock(mutex_);
  open_faults_.clear();
  write_faults_.clear();
  mkdir_faults_.clear();
  rename_faults_.clear();
  remove_faults_.clear();
  opens_.clear();
  fail_current_dir_ = false;
}

std::vector<FaultyFileSystem::OpenRecord> FaultyFileSystem::Opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

}  // namespace plat::headless
