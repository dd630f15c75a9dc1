/*
 * Draws a framed window by keeping two complete image sets, normal and red, and moving them
 * together with the caller's child objects. Load makes the images and tables, AddChild fills the
 * tables, and Show hands everything to the task manager. GlideTo only stores a target; each Update
 * turns the remaining distance into a velocity, adds it to the corner and calls Layout. Layout
 * does the placing, and it does nothing until the child count equals the capacity given to Load.
 */
#include "ui2d/frame_window.h"

#include "engine/file_reader.h"
#include "engine/task.h"

namespace {

int LoadSet(C2DObject (&bars)[4], C2DObject& fill, const char* bar_path, const char* fill_path) {
  if (!bars[0].LoadImageFile(bar_path)) return 0;
  bars[0].SetZ(FrameWindow::kBarKey);
  for (int i = 1; i < 4; ++i) bars[i].CopyFrom(bars[0]);
  if (!fill.LoadImageFile(fill_path)) return 0;
  fill.SetZ(FrameWindow::kFillKey);
  return 1;
}

void Register(C2DObject& o) { g_task.SetTask(&o); }
void Unregister(C2DObject& o) {
  if (o.registered) g_task.RemoveTask(&o);
}

}  // namespace

FrameWindow::FrameWindow() { FrameWindow::Clear(); }

FrameWindow::~FrameWindow() { FreeTables(); }

void FrameWindow::FreeTables() {
  MemFree(children);
  MemFree(child_offsets);
  children = nullptr;
  child_offsets = nullptr;
}

// Drops the table pointers without freeing them, so tables still held must go through FreeTables
// first, as Release does.
void FrameWindow::Clear() {
  children = nullptr;
  child_offsets = nullptr;
  child_capacity = child_count = 0;
  width = height = 0.0f;
  x = y = 0.0f;
  target_x = target_y = 0.0f;
  max_step = 15.0f;
  snap_distance = 0.1f;
  velocity = Vec3{};
  gliding = shown = red = 0;
}

int FrameWindow::Load(int capacity) {
  if (!LoadSet(bars, fill, "model/window/waku.dds", "model/window/naibu.dds")) return 0;
  if (!LoadSet(red_bars, red_fill, "model/window/waku_red.dds", "model/window/naibu_red.dds")) return 0;
  // Reached only once all images are loaded, so a failed image load keeps the old tables.
  FreeTables();
  if (capacity < 0) capacity = 0;
  if (capacity > 0) {
    children = static_cast<C2DObject**>(MemAlloc(sizeof(C2DObject*) * static_cast<size_t>(capacity)));
    child_offsets = static_cast<ChildOffset*>(MemAlloc(sizeof(ChildOffset) * static_cast<size_t>(capacity)));
    if (children == nullptr || child_offsets == nullptr) {
      FreeTables();
      capacity = 0;
    }
  }
  child_capacity = capacity;
  child_count = 0;
  return 1;
}

void FrameWindow::Release() {
  for (C2DObject& b : bars) b.Release();
  for (C2DObject& b : red_bars) b.Release();
  fill.Release();
  red_fill.Release();
  FreeTables();
  FrameWindow::Clear();
}

void FrameWindow::SetSize(float w, float h) {
  width = w;
  height = h;
  // Both sets get the size, so that a change of red needs no more than the next Layout.
  for (C2DObject* set : {bars, red_bars}) {
    set[0].SetSize(w, 2.0f);  // top
    set[1].SetSize(w, 2.0f);  // bottom
    set[2].SetSize(2.0f, h);  // right
    set[3].SetSize(2.0f, h);  // left
  }
  fill.SetSize(w - 4.0f, h - 4.0f);
  red_fill.SetSize(w - 4.0f, h - 4.0f);
  Layout();
}

void FrameWindow::AddChild(C2DObject* object, float dx, float dy) {
  if (object == nullptr || child_count >= child_capacity) return;
  children[child_count] = object;
  child_offsets[child_count] = ChildOffset{dx, dy};
  ++child_count;
  object->SetZ(kChildKey);
  Layout();
}

// Does not lay out: the new offset shows at the next Layout, for instance from Update.
void FrameWindow::SetChildOffset(int i, float dx, float dy) {
  if (i < 0 || i >= child_count) return;
  child_offsets[i] = ChildOffset{dx, dy};
}

// Hide visits only counted children, so hide the window first or the dropped ones stay registered.
void FrameWindow::ClearChildren() { child_count = 0; }

void FrameWindow::ForEachImage(void (*visit)(C2DObject&)) {
  for (C2DObject& b : bars) visit(b);
  for (C2DObject& b : red_bars) visit(b);
  visit(fill);
  visit(red_fill);
  for (int i = 0; i < child_count; ++i) visit(*children[i]);
}

void FrameWindow::Show() {
  ForEachImage(Register);
  shown = 1;
}

void FrameWindow::Hide() {
  ForEachImage(Unregister);
  shown = 0;
}

void FrameWindow::SetPosition(float new_x, float new_y) {
  // The target moves along, so a glide in progress finds distance 0 at its next step and ends
  // here.
  x = target_x = new_x;
  y = target_y = new_y;
  Layout();
}

void FrameWindow::GlideTo(float new_x, float new_y) {
  target_x = new_x;
  target_y = new_y;
  gliding = 1;
}

void FrameWindow::Update() {
  if (gliding) GlideStep();
  x += velocity.x;
  y += velocity.y;
  Layout();
}

void FrameWindow::GlideStep() {
  const Vec3 d{target_x - x, target_y - y, 0.0f};
  const float s = 0.2f * Vec3Length(d);
  if (s < snap_distance) {
    SetPosition(target_x, target_y);
    // Update adds the velocity right after this step; a leftover value would push the window off
    // the target.
    velocity = Vec3{};
    gliding = 0;
    return;
  }
  // The speed runs from 0 at s = snap_distance to max_step at s = max_step, with no jump at either
  // end. With 15 and 0.1, a distance of 10 gives s = 2 and a speed of 1.9 x 15 / 14.9, about 1.91
  // pixels; from 75 pixels on it is 15.
  const float speed = s > max_step ? max_step : (s - snap_distance) * max_step / (max_step - snap_distance);
  Vec3 unit;
  Vec3Normalize(unit, d);
  Vec3Scale(velocity, unit, speed);
}

void FrameWindow::Layout() {
  // An exact match is needed: after ClearChildren a window with a capacity above 0 stays where it
  // was drawn until the table is full again.
  if (child_count != child_capacity) return;
  C2DObject* active = red ? red_bars : bars;
  C2DObject* parked = red ? bars : red_bars;
  C2DObject& active_fill = red ? red_fill : fill;
  C2DObject& parked_fill = red ? fill : red_fill;
  active[0].SetPosition(x, y);                       // top
  active[1].SetPosition(x, y - height + 2.0f);       // bottom
  active[2].SetPosition(x + width - 2.0f, y);        // right
  active[3].SetPosition(x, y);                       // left
  active_fill.SetPosition(x + 2.0f, y - 2.0f);
  for (int i = 0; i < 4; ++i) parked[i].SetPosition(-100.0f, -100.0f);
  parked_fill.SetPosition(-100.0f, -100.0f);
  for (int i = 0; i < child_count; ++i)
    children[i]->SetPosition(x + child_offsets[i].dx, y - child_offsets[i].dy);
}
