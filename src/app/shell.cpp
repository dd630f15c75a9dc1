#include "app/shell.h"

#include "app/scene.h"
#include "app/scene_table.h"
#include "engine/settings.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

int g_active = 1;

namespace {

constexpr const char* kTitle = "Vostrel 1.50";

plat::Window& MainWindow() { return *plat::Installed().window; }

// Full screen is WINDOW_MODE 0; any other value runs windowed.
bool Windowed() { return g_settings.window_mode != 0; }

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

  return InitSceneTable();
}

void ShutDown() { ReleaseSceneTable(); }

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
  if (!StartUp()) return 1;
  MainLoop();
  ShutDown();
  return 0;
}
