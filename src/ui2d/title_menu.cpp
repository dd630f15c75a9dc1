// TitleMenuBase: the item table, the moves, scrolling and the layout with
// its cuts and fades.
#include <cmath>
#include <cstring>

#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "ui2d/title_menu.h"

namespace {

constexpr float kOpaqueReach = 23.0f;  // pixels around the centre line drawn opaque

void Unregister(C2DObject& o) {
  if (o.registered) g_task.RemoveTask(&o);
}

// One eased step toward `target`: a fifth of the way, its size clamped to
// [min_step, max_step]; onto the target when closer than min_step.
float EaseToward(float value, float target, float min_step, float max_step) {
  // With limits 1 and 5, a distance of 100 moves 5, a distance of 10 moves 2, and a distance of 3
  // moves 1 instead of 0.6. Below 1 it lands on the target, so the smallest step cannot overshoot.
  const float d = target - value;
  if (std::fabs(d) < min_step) return target;
  float step = 0.2f * d;
  const float size = std::fabs(step);
  if (size > max_step) step = std::copysign(max_step, d);
  else if (size < min_step) step = std::copysign(min_step, d);
  return value + step;
}

}  // namespace

TitleMenuBase::TitleMenuBase() { TitleMenuBase::Clear(); }

TitleMenuBase::~TitleMenuBase() { FreeItems(); }

void TitleMenuBase::FreeItems() {
  MemFree(items);
  items = nullptr;
}

// Forgets the item table without freeing it; Release and Destroy call FreeItems first.
void TitleMenuBase::Clear() {
  row_height = 0;
  x = y = 0.0f;
  selection = 0;
  view_count = 0;
  items = nullptr;
  item_count = 0;
  items_added = 0;
  scroll = 0.0f;
  slide_target = 0.0f;
  upper_extent = lower_extent = 0.0f;
  wrap = 0;
  scroll_max_step = 5.0f;
  scroll_min_step = 1.0f;
  slide_max_step = 50.0f;
  slide_min_step = 1.0f;
  border_shown = fixed = shown = 0;
}

int TitleMenuBase::LoadImages() {
  const float screen_width = static_cast<float>(ProfileInt("GAME", "WIDTH", 640));
  if (!window.LoadImageFile("model/title/sel_window.dds")) return 0;
  window.SetZ(kWindowKey);
  window.SetSize(screen_width, window.image_height);
  window.SetPosition(0.0f, 100.0f);
  if (!border.LoadImageFile("model/title/border_line.dds")) return 0;
  border.SetZ(kBorderKey);
  border.SetSize(screen_width, 2.0f);
  border.SetPosition(0.0f, 0.0f);
  return 1;
}

void TitleMenuBase::Release() {
  window.Release();
  border.Release();
  FreeItems();
  TitleMenuBase::Clear();
}

void TitleMenuBase::SetMenuViewNum(int v) {
  // An odd number leaves one row in the middle, where the selected item rests.
  if (v % 2 == 0) {
    ShowError("TitleMenuBase::SetMenuNum/メニューの数は奇数でないといけません。");
    return;
  }
  view_count = v;
  // Half the visible band on either side of the centre line: 5 rows of 40 pixels give 2.5 x 40 =
  // 100. SetRowHeight computes the same, so the two may come in either order, but both overwrite
  // SetCentreOffset.
  upper_extent = lower_extent = (static_cast<float>((v - 1) / 2) + 0.5f) * static_cast<float>(row_height);
}

// Starts an empty table of n slots. Hide finds the items through the table, so hide a shown menu
// before calling this. If memory runs out the count is 0 and Add refuses each item.
void TitleMenuBase::SetMenuNum(int n) {
  FreeItems();
  if (n < 0) n = 0;
  if (n > 0) {
    items = static_cast<C2DObject**>(MemAlloc(sizeof(C2DObject*) * static_cast<size_t>(n)));
    if (items == nullptr) n = 0;
    else std::memset(items, 0, sizeof(C2DObject*) * static_cast<size_t>(n));
  }
  item_count = n;
  items_added = 0;
}

void TitleMenuBase::SetRowHeight(int h) {
  row_height = h;
  upper_extent = lower_extent = (static_cast<float>((view_count - 1) / 2) + 0.5f) * static_cast<float>(h);
}

void TitleMenuBase::SetCentreOffset(float up, float down) {
  if (up > 0.0f) upper_extent = up;
  if (down > 0.0f) lower_extent = down;
}

void TitleMenuBase::SetPosition(float new_x, float new_y) {
  x = new_x;
  y = new_y;
  // Without this the next Scroll would ease x back toward the old slide target.
  slide_target = new_x;
}

int TitleMenuBase::Add(C2DObject* item) {
  if (items_added >= item_count) {
    ShowError("TitleMenuBase::Add/登録最大数を超えました");
    return 0;
  }
  // A null item is accepted and takes up a row; the loops over the table skip it.
  items[items_added++] = item;
  if (item != nullptr) item->SetZ(kItemKey);
  return 1;
}

// The scroll value that centres row i on y. With 5 items of 40 pixels, item 0 gives 180 and item 4
// gives 20; Layout then puts the top of the chosen row at y + 20.
float TitleMenuBase::TargetFor(int i) const {
  return (static_cast<float>(item_count - i) - 0.5f) * static_cast<float>(row_height);
}

// Jumps without easing, because scroll and its target are set together. The index is not checked
// here.
void TitleMenuBase::SetSelection(int i) {
  selection = i;
  scroll = scroll_target = TargetFor(i);
  Layout();
}

// ---- moves ----

int TitleMenuBase::StepUp() {
  // Refuses a step while the scroll is still far behind in the same direction, more than 50 pixels
  // with a maximum step of 5, so repeated input cannot outrun the picture.
  if (0.2f * (scroll_target - scroll) > 2.0f * scroll_max_step) return 0;
  const int n = item_count;
  if (n <= 0) return 0;
  if (selection > 0) {
    --selection;
    scroll_target = TargetFor(selection);
  } else if (wrap) {
    selection = n - 1;
    // Layout takes the scroll modulo the full height, so moving it by that height changes nothing
    // on screen but makes the way short. With 5 rows of 40, going up from item 0 turns 180 into
    // -20, and the target 20 is one row away.
    scroll -= static_cast<float>(n * row_height);
    scroll_target = 0.5f * static_cast<float>(row_height);
  } else {
    return 0;
  }
  Layout();
  return 1;
}

int TitleMenuBase::StepDown() {
  if (0.2f * (scroll_target - scroll) < -2.0f * scroll_max_step) return 0;
  const int n = item_count;
  if (n <= 0) return 0;
  if (selection < n - 1) {
    ++selection;
    scroll_target = TargetFor(selection);
  } else if (wrap) {
    selection = 0;
    // The mirror of StepUp: from item 4 the scroll 20 becomes 220, one row from the target 180.
    scroll += static_cast<float>(n * row_height);
    scroll_target = (static_cast<float>(n) - 0.5f) * static_cast<float>(row_height);
  } else {
    return 0;
  }
  Layout();
  return 1;
}

// Moves k rows at once, without StepUp's test for a lagging scroll. Without wrap it stops at the
// first item and returns 0, though selection and target have been updated.
int TitleMenuBase::MoveUp(int k) {
  const int n = item_count;
  if (n <= 0) return 0;
  selection -= k;
  if (selection >= 0) {
    scroll_target = TargetFor(selection);
    Layout();
    return 1;
  }
  if (!wrap) {
    selection = 0;
    scroll_target = (static_cast<float>(n) - 0.5f) * static_cast<float>(row_height);
    Layout();
    return 0;
  }
  selection = PositiveMod(selection, n);
  // With 5 rows of 40, selection 1 and k = 2 lead to item 4: the scroll 140 becomes -60 and the
  // target is 20, two rows of travel.
  scroll -= static_cast<float>(n * row_height);
  scroll_target = TargetFor(selection);
  Layout();
  return 1;
}

int TitleMenuBase::MoveDown(int k) {
  const int n = item_count;
  if (n <= 0) return 0;
  selection += k;
  if (selection <= n - 1) {
    scroll_target = TargetFor(selection);
    Layout();
    return 1;
  }
  if (!wrap) {
    selection = n - 1;
    scroll_target = 0.5f * static_cast<float>(row_height);
    Layout();
    return 0;
  }
  selection = PositiveMod(selection, n);
  scroll += static_cast<float>(n * row_height);
  scroll_target = TargetFor(selection);
  Layout();
  return 1;
}

// ---- showing ----

void TitleMenuBase::RegisterFrame() {
  g_task.SetTask(&window);
  // The border marks the seam between last and first item, which only a wrapping menu shows.
  if (border_shown && wrap) g_task.SetTask(&border);
}

void TitleMenuBase::RemoveFrame() {
  Unregister(window);
  Unregister(border);
}

void TitleMenuBase::Show() {
  RegisterFrame();
  for (int i = 0; i < items_added; ++i) {
    if (items[i] != nullptr && !items[i]->registered) g_task.SetTask(items[i]);
  }
  // Each showing starts at the first item, and the Layout inside places the rows.
  SetSelection(0);
  shown = 1;
}

void TitleMenuBase::Hide() {
  RemoveFrame();
  for (int i = 0; i < items_added; ++i) {
    if (items[i] == nullptr) continue;
    // The items are the caller's and may still carry a fade from the last layout.
    items[i]->SetAlpha(255);
    Unregister(*items[i]);
  }
  shown = 0;
}

void TitleMenuBase::Destroy() {
  // Must come before FreeItems, since Hide reaches the registered items through the table.
  TitleMenuBase::Hide();
  FreeItems();
  TitleMenuBase::Clear();
}

C2DObject* TitleMenuBase::GetSelectedItem() {
  // Rows reserved by SetMenuNum but not yet added give null, as does an index out of range.
  if (selection < 0 || selection >= items_added) return nullptr;
  return items[selection];
}

void TitleMenuBase::SetSelKotei(bool on) {
  // In the fixed layout the rows stand still and the window moves, so every item must fit in the
  // view. Set both counts before calling this.
  if (view_count != item_count) {
    ShowError("TitleMenuBase::SetSelKotei/表示する数と登録する数が違います。");
    fixed = 0;
    return;
  }
  fixed = on ? 1 : 0;
  // Turning the fixed layout off again does not bring wrap back.
  if (on) wrap = 0;
}

// ---- scrolling and layout ----

int TitleMenuBase::Scroll() {
  scroll = EaseToward(scroll, scroll_target, scroll_min_step, scroll_max_step);
  x = EaseToward(x, slide_target, slide_min_step, slide_max_step);
  return Layout();
}

float TitleMenuBase::WrappedX() const {
  // Brings x into a 960 pixel cycle from above -160 up to 800: 900 becomes -60, and -100 becomes
  // 860 and then -100 again. fmod keeps the sign of x, hence the first correction.
  float xm = static_cast<float>(std::fmod(static_cast<double>(x), 960.0));
  if (xm < 0.0f) xm += 960.0f;
  if (xm > 800.0f) xm -= 960.0f;
  return xm;
}

// Alpha for a row edge at height e: 255 near the centre line, falling linearly to 0 at the end of
// the band. With y = 0 and an extent of 100 the fade spans 77 pixels, so e = 61.5 is halfway and
// gives 127.
int TitleMenuBase::EdgeAlpha(float e) const {
  const float top = y + upper_extent, bottom = y - lower_extent;
  if (std::fabs(e - y) < kOpaqueReach) return 255;
  if (e > top || e < bottom) return 0;
  if (e > y) {
    const float span = top - (y + kOpaqueReach);
    if (span <= 0.0f) return 255;  // no room to fade in
    return static_cast<int>(255.0f - (e - (y + kOpaqueReach)) * 255.0f / span);
  }
  const float span = (y - kOpaqueReach) - bottom;
  if (span <= 0.0f) return 255;
  return static_cast<int>(255.0f - ((y - kOpaqueReach) - e) * 255.0f / span);
}

void TitleMenuBase::CutAndFade(C2DObject& row, float top) const {
  const float band_top = y + upper_extent, band_bottom = y - lower_extent;
  const float h = static_cast<float>(row_height);
  // Rows move between layouts, so the cuts of the previous one are undone before new ones are
  // made.
  row.ResetCorners();
  // The amount is positive only when the row sticks out of the band: with an extent of 100, a top
  // at y + 120 cuts 20 pixels.
  row.CutTop(top - band_top);
  row.CutBottom(band_bottom - (top - h));
  row.SetAlphaGradient(EdgeAlpha(top), EdgeAlpha(top - h));
}

void TitleMenuBase::PlaceBorder(float first_top) {
  if (!border_shown || !wrap) return;
  border.ResetCorners();
  const float line_y = first_top + 2.0f;
  if (line_y > y - lower_extent && line_y < y + upper_extent) {
    border.SetPosition(0.0f, line_y);
  } else {
    // Cuts away the line's whole height of 2 pixels, which hides it while it stays registered;
    // ResetCorners brings it back.
    border.CutTop(2.0f);
  }
}

int TitleMenuBase::Layout() {
  const float xm = WrappedX();
  const int n = items_added < item_count ? items_added : item_count;
  const float h = static_cast<float>(row_height);
  if (fixed) {
    // For selection i at rest this comes to y + 22 - (i + 0.5) x h, so the window follows the
    // selected row.
    window.SetPosition(0.0f, y + 22.0f - static_cast<float>(item_count) * h + scroll);
    for (int i = 0; i < n; ++i) {
      if (items[i] != nullptr) items[i]->SetPosition(xm, y - static_cast<float>(i) * h);
    }
    return 1;
  }
  window.SetPosition(0.0f, y + 22.0f);
  const float total = static_cast<float>(item_count) * h;
  // No items or no row height: fmod by zero would give no usable number.
  if (total == 0.0f) return 1;
  const float band_top = y + upper_extent, band_bottom = y - lower_extent;
  float pm = static_cast<float>(std::fmod(static_cast<double>(scroll), static_cast<double>(total)));
  if (pm < 0.0f) pm += total;
  float first_top = 0.0f;
  for (int i = 0; i < n; ++i) {
    // The top edge of row i. With 5 rows of 40 and scroll 180, item 0 is at y + 20 and item 4 at y
    // - 140; in a wrapping menu with an extent of 100 item 4 lies below the band and moves up by
    // 200 to y + 60, just above item 0.
    float r = y - pm + static_cast<float>(item_count - i) * h;
    if (wrap) {
      if (r - h > band_top) r -= total;
      else if (r < band_bottom) r += total;
    }
    // Taken after the wrap shift and before the null test, so the border follows row 0 even when
    // its slot is empty.
    if (i == 0) first_top = r;
    if (items[i] == nullptr) continue;
    items[i]->SetPosition(xm, r);
    CutAndFade(*items[i], r);
  }
  PlaceBorder(first_top);
  return 1;
}
