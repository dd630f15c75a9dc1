#pragma once
// The test backend: records what the game asked for and plays scripted time,
// events and failures. It never opens a window, a device or a sound card.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/headless/audio_recorder.h"
#include "platform/headless/box_text.h"
#include "platform/headless/headless_gpu.h"
#include "platform/headless/input_script.h"
#include "platform/headless/redirecting_net.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/rand15.h"
#include "platform/system.h"
#include "platform/window.h"

namespace plat::headless {

// A clock that moves only when slept or told to.
class HeadlessSystem final : public SystemServices {
 public:
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;  // recorded; advances the clock by ms
  int64_t UnixSeconds() override { return unix_seconds; }
  void SeedRandom(uint32_t seed) override;
  int NextRandom() override { return rand.Next(); }

  void Advance(uint32_t ms) { now_ms += ms; }

  uint32_t now_ms = 0;           // the clock; set freely (0xFFFFFFF0 for a wrap)
  int64_t unix_seconds = 0;
  std::vector<uint32_t> sleeps;  // every SleepMs argument, in order
  std::vector<uint32_t> seeds;   // every SeedRandom argument
  Rand15 rand;
};

// The real file system with failures injected by name pattern.
class FaultyFileSystem final : public FileSystem {
 public:
  struct OpenRecord {
    std::string path;
    OpenMode mode;
    Status result;
  };

  std::string CurrentDir() override;
  Status Open(std::string_view path, OpenMode mode, std::unique_ptr<File>& out) override;
  bool Exists(std::string_view pattern) override { return real_.Exists(pattern); }
  Status ListDir(std::string_view dir, std::vector<DirEntry>& out) override { return real_.ListDir(dir, out); }
  Status MakeDir(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Status Resolve(std::string_view path, std::string& native) override { return real_.Resolve(path, native); }

  // Patterns match the whole game path with '*' and '?' (MatchWildcard).
  void FailOpen(std::string glob, OpenMode mode);
  void FailWriteAfter(std::string glob, size_t bytes);  // short Write once `bytes` are written
  void FailMakeDir(std::string glob);
  void FailRename(std::string glob);  // matched against either name
  void FailRemove(std::string glob);
  void FailCurrentDir(bool fail) { fail_current_dir_ = fail; }
  void Reset();

  std::vector<OpenRecord> Opens() const;

 private:
  struct OpenFault { std::string glob; OpenMode mode; };
  struct WriteFault { std::string glob; size_t bytes; };
  PosixFileSystem real_;
  mutable std::mutex mutex_;
  std::vector<OpenFault> open_faults_;
  std::vector<WriteFault> write_faults_;
  std::vector<std::string> mkdir_faults_, rename_faults_, remove_faults_;
  std::vector<OpenRecord> opens_;
  bool fail_current_dir_ = false;
};

// A window that only records, with a scripted event queue.
class HeadlessWindow final : public Window {
 public:
  struct ScriptedEvent {
    Event event;
    int64_t at_pass = -1;  // -1: deliver as soon as it is first in the queue
  };

  Status Open(const WindowParams& p) override;
  bool Poll(Event& out) override;
  bool Wait(Event& out, uint32_t ms) override;
  void PostClose() override;
  void PostQuit(int code) override;
  Status OuterPosition(int& x, int& y) override;
  void SetCursorVisible(bool visible) override { cursor_visible = visible; }

  // Queues an event for the shell; with at_pass >= 0 it waits until that
  // many Poll/Wait calls were made.
  void Push(const Event& e, int64_t at_pass = -1) { script.push_back({e, at_pass}); }
  void Reset();

  // scripted
  Status open_result = Status::Ok;
  int outer_x = 0, outer_y = 0;
  Status outer_result = Status::Ok;
  std::deque<ScriptedEvent> script;
  // recorded
  std::vector<WindowParams> opened;
  bool cursor_visible = true;
  int64_t polls = 0, waits = 0;
  int posted_closes = 0;
  std::vector<int> posted_quits;

 private:
  bool Take(Event& out);
  bool close_queued_ = false;
  std::deque<Event> posted_;  // PostClose/PostQuit, delivered before the script
};

// Alerts are recorded, never shown; a worker's alert waits in a queue until
// ShowQueued moves it to the shown list.
class HeadlessDialogs final : public Dialogs {
 public:
  struct Alerted {
    std::string text;  // CP932 bytes
    bool from_worker;
  };
  void Alert(std::string_view cp932) override;
  void ShowQueued() override;
  void Reset();

  std::vector<Alerted> Shown() const;
  size_t QueuedCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Alerted> shown_;
  std::vector<Alerted> queued_;
};

// Owns one of each service. Install() makes it the platform; Reset() clears
// logs, scripts, clock and counters (a fixture calls it in SetUp).
class HeadlessPlatform {
 public:
  HeadlessPlatform();
  void Install();
  void Reset();
  Platform Get();

  HeadlessSystem system;
  FaultyFileSystem files;
  HeadlessWindow window;
  HeadlessDialogs dialogs;
  ScriptedInput input;  // its frame counter is the platform's (frame(), advanced by BeginFrame)
  RedirectingNet net;   // loopback only; scripted connections
  HeadlessGpu gpu{&input};  // stamps its records with the input's frame
  RecordingAudio audio{[this] { return input.frame(); }};  // log stamped with the input's frame
  BoxTextRasterizer text;   // the box font
};

// Marks the calling thread as the main thread (dialogs queue from others).
void SetMainThread();

}  // namespace plat::headless
