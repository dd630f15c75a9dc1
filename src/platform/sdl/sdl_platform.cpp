#include "platform/sdl/sdl_platform.h"

#include <SDL2/SDL.h>

#include <thread>

namespace plat::sdl {

SdlPlatform::SdlPlatform() {
  dialogs.SetMainThread(std::this_thread::get_id());
  input.SetWindow(&window);
  window.SetEventSink(&input);
}

SdlPlatform::~SdlPlatform() {
  // Users of the window go first (the boxes' parent, later the device and
  // input built on it), then the window, then SDL as a whole.
  dialogs.Release();
  input.Release();
  gpu.Release();
  window.Release();
  audio.Release();
  SDL_Quit();
}

Platform SdlPlatform::Get() {
  Platform p;
  p.system = &system;
  p.files = &files;
  p.window = &window;
  p.gpu = &gpu;
  p.dialogs = &dialogs;
  p.input = &input;
  p.net = &net;
  p.audio = &audio;
  return p;
}

}  // namespace plat::sdl
