#include "engine/game_init.h"

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "input/dinput.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace {

// Scaffolding until the shared scene resources exist: loading them always succeeds.
int LoadSharedResources() { return 1; }

}  // namespace

int GameInit() {
  ReadSetupSettings();
  plat::SystemServices& system = *plat::Installed().system;
  system.SeedRandom(static_cast<uint32_t>(system.UnixSeconds()));
  if (!g_input.Create()) return 0;
  InitRenderState();
  return LoadSharedResources() ? 1 : 0;
}

void GameRelease() {
  g_input.Release();
}
