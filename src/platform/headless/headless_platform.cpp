/*
 * Bundles the headless services into one Platform and implements the dialogs. Get hands out
 * pointers into this object, and Reset restores each service in place, so those pointers stay
 * valid. Alerts branch on the thread id that SetMainThread stores, so it has to be called first.
 */
#include "platform/headless/headless_platform.h"

#include <thread>

namespace plat::headless {

namespace {
// Until SetMainThread runs this matches no running thread, so every alert is queued as a worker's.
std::thread::id g_main_thread;
bool IsMainThread() { return std::this_thread::get_id() == g_main_thread; }
}  // namespace

void SetMainThread() { g_main_thread = std::this_thread::get_id(); }

HeadlessPlatform::HeadlessPlatform() = default;

Platform HeadlessPlatform::Get() {
  Platform p;
  p.system = &system;
  p.files = &files;
  p.window = &window;
  p.dialogs = &dialogs;
  p.input = &input;
  p.net = &net;
  p.audio = &audio;
  p.gpu = &gpu;
  p.text = &text;
  return p;
}

void HeadlessPlatform::Install() { InstallPlatform(Get()); }

void HeadlessPlatform::Reset() {
  system = HeadlessSystem{};
  files.Reset();
  window.Reset();
  dialogs.Reset();
  input.Reset();
  net.Reset();
  audio.Reset();
  gpu.Reset();
  text.Reset();
}

// ---- dialogs ---------------------------------------------------------------

void HeadlessDialogs::Alert(std::string_view cp932) {
  std::lock_guard lock(mutex_);
  if (IsMainThread()) {
    shown_.push_back({std::string(cp932), false});
  } else {
    queued_.push_back({std::string(cp932), true});
  }
}

void HeadlessDialogs::ShowQueued() {
  std::lock_guard lock(mutex_);
  // Arrival order is kept and from_worker stays true, so a test can still tell where the alert
  // came from.
  for (auto& a : queued_) shown_.push_back(std::move(a));
  queued_.clear();
}

void HeadlessDialogs::Reset() {
  std::lock_guard lock(mutex_);
  shown_.clear();
  queued_.clear();
}

std::vector<HeadlessDialogs::Alerted> HeadlessDialogs::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

size_t HeadlessDialogs::QueuedCount() const {
  std::lock_guard lock(mutex_);
  return queued_.size();
}

}  // namespace plat::headless
