#include "app/shell.h"

#include "app/scene.h"
#include "app/scene_table.h"
#include "audio/dm_audio.h"
#include "engine/d3d_device.h"
#include "engine/game_init.h"
#include "engine/screenshot.h"
#include "engine/settings.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

int g_active = 1;

namespace {

constexpr const char* kTitle = "Vostrel 1.50";

plat::Window& MainWindow() { return *plat::Installed().window; }

// WINDOW_MODE 0 asks for full screen, any other value for a window; once the
// device exists it says how it runs.
bool Windowed() { return g_d3d.device ? g_d3d.windowed : g_settings.window_mode != 0; }

// On close: the outer position (windowed only), the mode as 1 or 0 and the
// wireframe setting as read.
void WriteBackSettings() {
  int x = 0, y = 0;
  const bool have_position = Windowed() && MainWindow().OuterPosition(x, y) == plat::Status::Ok;
  WriteBackWindowSettings(Windowed(), have_position, x, y);
}

int StartUp() {
  BuildSettingsPath();
  ReadStartupSettings();
  ReadDeviceSettings();

  plat::WindowParams params;
  params.title = kTitle;
  params.x = g_settings.pos_x;
  params.y = g_settings.pos_y;
  params.client_w = g_settings.width;
  params.client_h = g_settings.height;
  params.fullscreen = !Windowed();
  params.display = g_settings.adapter;
  if (MainWindow().Open(params) != plat::Status::Ok) return 0;  // no message: nothing to own a box yet
  MainWindow().SetCursorVisible(false);

  // Each step reports its own failure; the first 0 ends the start-up.
  if (!CreateD3DDevice(g_settings.width, g_settings.height, g_settings.window_mode)) return 0;
  if (!InitDMAudio()) return 0;
  if (!GameInit()) return 0;
  return InitSceneTable();
}

// What the start-up steps before the scene table acquired: the shared
// resources and input devices, the device, the audio.
void ReleaseEngine() {
  GameRelease();
  ReleaseD3D();
  ReleaseDMAudio();
}

void ShutDown() {
  ReleaseSceneTable();
  ReleaseEngine();
}

}  // namespace

void WindowProc(const plat::Event& event) {
  switch (event.kind) {
    case plat::EventKind::Activate:
      g_active = event.active ? 1 : 0;
      break;
    case plat::EventKind::CloseRequest:
      g_active = 0;
      WriteBackSettings();
      MainWindow().PostQuit(0);
      break;
    case plat::EventKind::KeyDown:
      if (event.key == plat::Key::Escape) {
        MainWindow().PostClose();
        g_active = 0;
      } else if (event.key == plat::Key::F1 || event.key == plat::Key::F8) {
        ScreenShot();  // one per key message, auto-repeats included
      }
      break;
    case plat::EventKind::AltReturn:  // neither switches modes nor beeps
    case plat::EventKind::Maximize:   // the window keeps its size
    case plat::EventKind::Quit:       // taken by the loop
      break;
  }
}

void MainLoop() {
  plat::Window& window = MainWindow();
  plat::Dialogs& dialogs = *plat::Installed().dialogs;
  for (;;) {
    dialogs.ShowQueued();  // boxes that worker threads asked for
    plat::Event event;
    if (window.Poll(event)) {
      if (event.kind == plat::EventKind::Quit) break;
      WindowProc(event);
    }
    if (g_active && !g_current_scene->Run()) break;
  }
}

int VostrelMain() {
  g_active = 1;
  if (!StartUp()) {
    // What the steps before the failing one acquired (textures, models,
    // sounds, the device) is given back before the platform goes.
    ReleaseEngine();
    return 1;
  }
  MainLoop();
  ShutDown();
  return 0;
}
