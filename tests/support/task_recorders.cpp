/*
 * Gives the recording doubles their bodies. The overrides write their line to the shared log
 * first, then run the test's hook, draw a marker or go on to the base class, and return a result
 * the test can set. DrawMarker and DrawnMarkers are two ends of one channel: the first puts the
 * marker at the start of a vertex, the second reads it back from the headless device's draw
 * records. The log is borrowed and used without a null check, so it must outlive the doubles.
 */
#include "support/task_recorders.h"

#include <cstring>
#include <utility>

#include "engine/d3d_device.h"
#include "engine/task.h"
#include "support/headless_env.h"

namespace testsupport {

// Compares a prefix of what follows the first dot, so Only("Draw") returns "a.Draw" and also
// "a.DrawShadow(0)". A dot inside a double's name would move the point where the operation is
// taken to start.
std::vector<std::string> CallLog::Only(const std::string& op) const {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const size_t dot = line.find('.');
    if (dot != std::string::npos && line.compare(dot + 1, op.size(), op) == 0) out.push_back(line);
  }
  return out;
}

void DrawMarker(float marker) {
  plat::headless::HeadlessGpu& gpu = Headless().gpu;
  if (!g_d3d.device || !gpu.in_frame) return;
  const uint32_t stride = plat::LayoutStride(gpu.state.layout);
  if (stride == 0) return;
  float vertex[6] = {marker, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  g_d3d.device->DrawUser(plat::Prim::Points, 1, vertex, stride);
}

std::vector<float> DrawnMarkers() {
  std::vector<float> out;
  for (const plat::headless::DrawRecord& d : Headless().gpu.draws) {
    float marker = 0.0f;
    // A draw with fewer than four vertex bytes yields 0, which keeps one entry per draw and the
    // indices in step with gpu.draws.
    if (d.vertices.size() >= sizeof marker) std::memcpy(&marker, d.vertices.data(), sizeof marker);
    out.push_back(marker);
  }
  return out;
}

// ---- RecordingObject ----

RecordingObject::RecordingObject(CallLog* log, std::string name, uint8_t type, float marker)
    : log(log), name(std::move(name)), marker(marker) {
  task_type = type;
}

RecordingObject::~RecordingObject() {
  // The counter belongs to the test, so it can still be read once the object is gone.
  if (destroyed) ++*destroyed;
}

void RecordingObject::Release() {
  log->Add(name + ".Release");
  TaskObject::Release();
}

void RecordingObject::CheckStageHit() { log->Add(name + ".CheckStageHit"); }

void RecordingObject::Relight() { log->Add(name + ".Relight"); }

void RecordingObject::SetPoint(float x, float y, float z) {
  log->Add(name + ".SetPoint(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")");
  position = {x, y, z};
}

// The qualified call skips virtual dispatch and leaves one log line, in the three-float form.
void RecordingObject::SetPoint(const plat::Vec3& p) { RecordingObject::SetPoint(p.x, p.y, p.z); }

int RecordingObject::Move() {
  log->Add(name + ".Move");
  // The hook runs before move_result is read, so it can still change what this very call returns.
  if (on_move) on_move();
  return move_result;
}

int RecordingObject::Draw() {
  log->Add(name + ".Draw");
  DrawMarker(marker);
  return draw_result;
}

void RecordingObject::SetState(int n) {
  log->Add(name + ".SetState(" + std::to_string(n) + ")");
  TaskObject::SetState(n);
}

void RecordingObject::OnMessage(int code) { log->Add(name + ".OnMessage(" + std::to_string(code) + ")"); }

void RecordingObject::RefreshBillboard() { log->Add(name + ".RefreshBillboard"); }

int RecordingObject::DrawShadow(int pass) {
  log->Add(name + ".DrawShadow(" + std::to_string(pass) + ")");
  // Queued again on every pass that calls this, and only when the test has set both pointers.
  if (shadow && shadow_task) shadow_task->AddShadow(shadow);
  return shadow_result;
}

// ---- 2D, heads-up display, snow ----

RecordingEntry::RecordingEntry(CallLog* log, std::string name, float key, float marker)
    : log(log), name(std::move(name)), marker(marker) {
  draw_key = key;
}

int RecordingEntry::Update() {
  log->Add(name + ".Update");
  if (on_update) on_update();
  return update_result;
}

int RecordingEntry::Draw() {
  log->Add(name + ".Draw");
  DrawMarker(marker);
  return draw_result;
}

void RecordingEntry::OnRegister(int code) { log->Add(name + ".OnRegister(" + std::to_string(code) + ")"); }

int RecordingHud::Update() {
  log->Add("hud.Update");
  return update_result;
}

int RecordingHud::Draw() {
  log->Add("hud.Draw");
  DrawMarker(marker);
  return draw_result;
}

RecordingSnow::~RecordingSnow() {
  if (destroyed) ++*destroyed;
}

void RecordingSnow::Release() {
  log->Add("snow.Release");
  Snow::Release();
}

int RecordingSnow::Move() {
  log->Add("snow.Move");
  return move_result;
}

int RecordingSnow::Draw() {
  log->Add("snow.Draw");
  DrawMarker(marker);
  return draw_result;
}

}  // namespace testsupport
