/*
 * Gathers new contents in a temporary file and swaps it in with one rename. The order is Open,
 * Write as often as needed, Commit; file_ is set just while a temporary file is pending, and the
 * first short write clears ok_, so later writes are skipped.
 */
#include "engine/file_replacer.h"

#include "platform/last_error.h"
#include "platform/platform.h"

namespace {

// Removing the temporary file must not overwrite the reason of the failure.
void RemoveKeepingReason(const std::string& path) {
  const std::string reason = plat::LastErrorText();
  plat::Installed().files->Remove(path);
  plat::SetLastErrorText(reason);
}

}  // namespace

FileReplacer::FileReplacer(const char* path) : path_(path ? path : ""), temp_(path_ + ".tmp") {}

FileReplacer::~FileReplacer() { Abandon(); }

int FileReplacer::Open() {
  Abandon();
  if (plat::Installed().files->Open(temp_, plat::OpenMode::WriteBinary, file_) != plat::Status::Ok) {
    file_.reset();
    return 0;
  }
  ok_ = true;
  return 1;
}

void FileReplacer::Write(const void* bytes, size_t n) {
  if (!ok() || n == 0) return;
  if (file_->Write(bytes, n) != n) ok_ = false;
}

int FileReplacer::Commit() {
  if (!file_) return 0;
  const bool written = ok_;
  const bool closed = file_->Close() == plat::Status::Ok;
  file_.reset();
  ok_ = false;
  // The close counts too, since buffered bytes may fail to reach the disk only then.
  if (!written || !closed) {
    RemoveKeepingReason(temp_);
    return 0;
  }
  if (plat::Installed().files->Rename(temp_, path_) != plat::Status::Ok) {
    RemoveKeepingReason(temp_);
    return 0;
  }
  return 1;
}

void FileReplacer::Abandon() {
  if (!file_) return;
  file_->Close();
  file_.reset();
  ok_ = false;
  RemoveKeepingReason(temp_);
}
