#pragma once
// Message boxes on SDL. The main thread (the one that built the platform)
// shows a box at once and waits for OK; any other thread queues its text and
// returns, and the main loop shows the queue in order through ShowQueued.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dialogs.h"

namespace plat::sdl {

class SdlWindow;

class SdlDialogs final : public Dialogs {
 public:
  // Shows one box, title and text in UTF-8, and returns when it is dismissed.
  using Presenter = std::function<void(const std::string& title, const std::string& text)>;

  explicit SdlDialogs(SdlWindow* owner);  // owner: the boxes' parent window; may be null
  void Clear();
  void Release();  // drops what is still queued

  void Alert(std::string_view cp932) override;
  void ShowQueued() override;

  void SetMainThread(std::thread::id id);
  // Replaces the SDL box (tests record instead); null restores it.
  void SetPresenter(Presenter presenter);
  size_t QueuedCount() const;

 private:
  bool OnMainThread() const;
  void Show(std::string_view cp932);

  SdlWindow* owner_;
  Presenter presenter_;
  mutable std::mutex mutex_;  // guards main_thread_ and queued_
  std::thread::id main_thread_;
  std::vector<std::string> queued_;  // CP932 texts from other threads, oldest first
};

}  // namespace plat::sdl
