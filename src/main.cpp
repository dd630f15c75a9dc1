// The game executable: the real platform, installed before the first
// start-up step, then the shell. The platform's destructor runs after the
// shell's shutdown and closes whatever is still open.
#include "app/shell.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"

int main() {
  plat::sdl::SdlPlatform sdl;
  plat::InstallPlatform(sdl.Get());
  return VostrelMain();
}
