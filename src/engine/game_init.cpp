/*
 * Runs start-up in a fixed order, stopping with 0 if the input devices or shared resources fail,
 * and releases those two in reverse order at exit.
 */
#include "engine/game_init.h"

#include "engine/common_data.h"
#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "input/dinput.h"
#include "platform/platform.h"
#include "platform/system.h"

int GameInit() {
  ReadSetupSettings();
  plat::SystemServices& system = *plat::Installed().system;
  system.SeedRandom(static_cast<uint32_t>(system.UnixSeconds()));
  if (!g_input.Create()) return 0;
  InitRenderState();
  return g_common.Load();
}

void GameRelease() {
  g_common.Release();
  g_input.Release();
}
