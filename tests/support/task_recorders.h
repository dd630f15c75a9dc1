#pragma once
// Recording doubles of what the task manager runs: 3D objects, 2D entries,
// the heads-up display and the snow. Every call goes into one shared log as
// "<name>.<Operation>" (with its argument where it has one), results are
// settable, and each Draw also makes one device draw whose first float is the
// double's marker, so a test finds every draw in the headless device's
// record together with the state it saw.
#include <functional>
#include <string>
#include <vector>

#include "engine/entry_2d.h"
#include "engine/hud_entry.h"
#include "engine/snow.h"
#include "engine/task_object.h"

class Task;

namespace testsupport {

struct CallLog {
  std::vector<std::string> lines;

  void Add(const std::string& line) { lines.push_back(line); }
  void Clear() { lines.clear(); }
  // The lines whose operation (the part after the dot) starts with `op`.
  std::vector<std::string> Only(const std::string& op) const;
};

// One point draw on the current device whose first float is `marker`, with
// the stride of the current layout; nothing outside a frame or without a
// device or layout.
void DrawMarker(float marker);
// The markers of the headless device's draws, in order.
std::vector<float> DrawnMarkers();

class RecordingObject : public TaskObject {
 public:
  RecordingObject(CallLog* log, std::string name, uint8_t type, float marker = 0.0f);
  ~RecordingObject() override;

  void Release() override;
  void CheckStageHit() override;
  void Relight() override;
  void SetPoint(float x, float y, float z) override;
  void SetPoint(const plat::Vec3& p) override;
  int Move() override;
  int Draw() override;
  void SetState(int n) override;
  void OnMessage(int code) override;
  void RefreshBillboard() override;
  int DrawShadow(int pass) override;
  int IsDemoMode() override { return demo_mode; }

  CallLog* log;
  std::string name;
  float marker;                      // first float of its device draw
  int move_result = 1;
  int draw_result = 1;
  int shadow_result = 1;
  int demo_mode = 0;
  std::function<void()> on_move;     // runs inside Move, before it returns
  TaskObject* shadow = nullptr;      // queued by DrawShadow through `shadow_task`
  Task* shadow_task = nullptr;
  int* destroyed = nullptr;          // incremented by the destructor
};

class RecordingEntry : public Entry2D {
 public:
  RecordingEntry(CallLog* log, std::string name, float key, float marker = 0.0f);

  int Update() override;
  int Draw() override;
  void OnRegister(int code) override;

  CallLog* log;
  std::string name;
  float marker;
  int update_result = 1;
  int draw_result = 1;
  std::function<void()> on_update;  // runs inside Update
};

class RecordingHud : public HudEntry {
 public:
  RecordingHud(CallLog* log, float marker = 0.0f) : log(log), marker(marker) {}

  int Update() override;
  int Draw() override;

  CallLog* log;
  float marker;
  int update_result = 1;
  int draw_result = 1;
};

class RecordingSnow : public Snow {
 public:
  RecordingSnow(CallLog* log, float marker = 0.0f) : log(log), marker(marker) {}
  ~RecordingSnow() override;

  void Release() override;
  int Move() override;
  int Draw() override;

  CallLog* log;
  float marker;
  int move_result = 1;
  int draw_result = 1;
  int* destroyed = nullptr;
};

}  // namespace testsupport
