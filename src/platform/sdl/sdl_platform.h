#pragma once
// The real backend: one of each service, owned for the whole run. main()
// builds it, installs Get() and runs the shell; the destructor releases what
// is still open even after a failed start-up, so no full-screen window or
// grabbed device outlives the process's game code.
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/freetype_text.h"
#include "platform/sdl/gl_device.h"
#include "platform/sdl/posix_net.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_dialogs.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/sdl_window.h"

namespace plat::sdl {

class SdlPlatform {
 public:
  SdlPlatform();  // touches no SDL; the calling thread becomes the main thread
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // The services for InstallPlatform.
  Platform Get();

  // Released in the reverse of this order by the destructor.
  SdlSystem system;
  PosixFileSystem files;
  SdlAudio audio{&files};
  SdlWindow window;
  GlDevice gpu{&window};
  SdlInput input;
  PosixNet net;
  SdlDialogs dialogs{&window};
  FreeTypeTextRasterizer text;
};

}  // namespace plat::sdl
