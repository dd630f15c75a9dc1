#pragma once
// The set of services the game reaches the machine through. main() installs
// the real backend, the test main the headless one.
namespace plat {

class SystemServices;
class FileSystem;
class Window;
class Dialogs;
class Gpu;
class TextRasterizer;
class Input;
class Audio;
class Net;

struct Platform {  // the owner outlives every call
  SystemServices* system = nullptr;
  FileSystem* files = nullptr;
  Window* window = nullptr;
  Dialogs* dialogs = nullptr;
  Gpu* gpu = nullptr;
  TextRasterizer* text = nullptr;
  Input* input = nullptr;
  Audio* audio = nullptr;
  Net* net = nullptr;
};

// Main thread, before any platform call and before any worker thread.
void InstallPlatform(const Platform& p);
// The installed set; with nothing installed: one line on stderr, then abort.
const Platform& Installed();

}  // namespace plat
