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
  // The reverse of the members' order: the users of the window (boxes,
  // input, device) first, then the window, the audio and SDL as a whole.
  text.Shutdown();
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
  p.text = &text;
  p.dialogs = &dialogs;
  p.input = &input;
  p.net = &net;
  p.audio = &audio;
  return p;
}

}  // namespace plat::sdl
