#include "platform/sdl/sdl_dialogs.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <utility>

#include "platform/cp932.h"
#include "platform/sdl/sdl_window.h"

namespace plat::sdl {
namespace {

// What Windows put on a box without a caption ("エラー"), kept in UTF-8.
const char* Title() { return reinterpret_cast<const char*>(u8"エラー"); }

}  // namespace

SdlDialogs::SdlDialogs(SdlWindow* owner) : owner_(owner) { Clear(); }

void SdlDialogs::Clear() {
  presenter_ = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  main_thread_ = std::this_thread::get_id();
  queued_.clear();
}

void SdlDialogs::Release() { Clear(); }

void SdlDialogs::SetMainThread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  main_thread_ = id;
}

void SdlDialogs::SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

size_t SdlDialogs::QueuedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.size();
}

bool SdlDialogs::OnMainThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

void SdlDialogs::Alert(std::string_view cp932) {
  if (!OnMainThread()) {
    // A worker never waits for the main thread, which may be joining it.
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.emplace_back(cp932);
    return;
  }
  Show(cp932);
}

void SdlDialogs::ShowQueued() {
  if (!OnMainThread()) return;
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    texts.swap(queued_);
  }
  for (const std::string& text : texts) Show(text);
}

void SdlDialogs::Show(std::string_view cp932) {
  std::string text;
  Cp932ToUtf8(cp932, text);  // an invalid byte shows as U+FFFD
  if (presenter_) {
    presenter_(Title(), text);
    return;
  }
  SDL_Window* parent = owner_ != nullptr ? owner_->Handle() : nullptr;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, Title(), text.c_str(), parent) != 0) {
    // No display for a box: the text still reaches whoever started the game
    // (error.txt already has it).
    std::fprintf(stderr, "%s: %s\n", Title(), text.c_str());
  }
}

}  // namespace plat::sdl
