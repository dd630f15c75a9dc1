// TitleMenuStr: a table of strings shown through a ring of recycled text
// lines. A string keeps its line while it stays in view (SetString skips an
// unchanged text), so scrolling by one row renders one string.
#include <cmath>
#include <cstring>

#include "engine/error_report.h"
#include "engine/task.h"
#include "ui2d/title_menu.h"

namespace {

// Shows a table of strings of any length through a ring of L = v + 1 text sprites. SetStrings
// builds the lines, one mark per line and two per-string arrays; Show registers the sprites with
// g_task, and Layout turns the scroll position into rows. Layout finds the string on the centre
// line, looks up in line_map which line last showed it, and hands the neighbouring strings to the
// neighbouring lines of the ring. The marks are copies of the loaded signs, so LoadImages has to
// come before SetStrings.
void Unregister(C2DObject& o) {
  if (o.registered) g_task.RemoveTask(&o);
}

constexpr int kMaxLines = 256;  // the line map holds a line index in a byte

}  // namespace

TitleMenuStr::TitleMenuStr() { TitleMenuStr::Clear(); }

TitleMenuStr::~TitleMenuStr() = default;

int TitleMenuStr::WrapIndex(int i, int count) { return PositiveMod(i, count); }

// Drops the arrays without unregistering anything. Callers with live lines run ReleaseLines first,
// because g_task was given pointers into these arrays.
void TitleMenuStr::Clear() {
  TitleMenuBase::Clear();
  lines.reset();
  marks.reset();
  line_map.reset();
  mark_values.reset();
  line_count = 0;
  strings = nullptr;
  string_count = 0;
  tag = 0;
  text_y_offset = 0.0f;
  centre_string = 0;
  mark_kind = 1;
  mark_dy = -10;
  mark_dx = -45;
}

int TitleMenuStr::LoadImages() {
  if (!TitleMenuBase::LoadImages()) return 0;
  if (!clear_sign.LoadImageFile("model/title/sign_clear.dds")) return 0;
  clear_sign.SetZ(kMarkKey);
  if (!new_sign.LoadImageFile("model/title/ta_new.dds")) return 0;
  new_sign.SetZ(kMarkKey);
  return 1;
}

// Each sprite leaves g_task before its array is freed. Both arrays have line_count entries, so the
// count is zeroed last; a second call then does nothing.
void TitleMenuStr::ReleaseLines() {
  for (int i = 0; i < line_count; ++i) {
    if (marks) {
      Unregister(marks[i]);
      marks[i].Release();
    }
    if (lines) {
      Unregister(lines[i]);
      lines[i].Release();
    }
  }
  marks.reset();
  lines.reset();
  line_count = 0;
}

void TitleMenuStr::Release() {
  clear_sign.Release();
  new_sign.Release();
  ReleaseLines();
  mark_values.reset();
  line_map.reset();
  TitleMenuBase::Release();
  TitleMenuStr::Clear();
}

void TitleMenuStr::SetMenuViewNum(int /*v*/) { ShowError("TitleMenuStr::SetMenuViewNumは使用できません。"); }

void TitleMenuStr::SetMenuNum(int /*n*/) { ShowError("TitleMenuStr::SetMenuNumは使用できません。"); }

int TitleMenuStr::Add(C2DObject* /*item*/) {
  ShowError("TitleMenuStr::Addは使用できません。");
  return 0;
}

void TitleMenuStr::RebuildMarks() {
  const C2DObject& sign = mark_kind ? clear_sign : new_sign;
  for (int i = 0; i < line_count; ++i) marks[i].CopyFrom(sign);
}

// Keeps the caller's pointer, not a copy: the table and its strings must outlive their use here. A
// null table or a negative count becomes an empty list.
void TitleMenuStr::SetStrings(const char* const* table, int count, int view, int new_tag) {
  ReleaseLines();
  mark_values.reset();
  line_map.reset();
  if (count < 0 || table == nullptr) count = 0;
  strings = table;
  string_count = count;
  tag = new_tag;
  view_count = view;
  // One line more than the visible rows, since a list between two rows shows part of a row at each
  // end. A view of 7 gives 8 lines.
  int lines_wanted = view + 1;
  if (lines_wanted < 1) lines_wanted = 1;
  if (lines_wanted > kMaxLines) lines_wanted = kMaxLines;
  lines = std::make_unique<StringObject[]>(static_cast<size_t>(lines_wanted));
  marks = std::make_unique<C2DObject[]>(static_cast<size_t>(lines_wanted));
  line_count = lines_wanted;
  RebuildMarks();
  for (int i = 0; i < line_count; ++i) {
    StringObject& line = lines[i];
    line.Create(960.0f, 48.0f, " ", 0, 48, true, 0xFFFFFF, 0);
    line.SetShadow(true, 5, 0x808080);
    line.SetSize(520.0f, 32.0f);
    line.SetZ(kLineKey);
  }
  const size_t n = static_cast<size_t>(count > 0 ? count : 1);
  mark_values = std::make_unique<uint8_t[]>(n);
  line_map = std::make_unique<uint8_t[]>(n);
  item_count = count;
  // The new lines are not registered yet. Show does that and also moves the selection back to 0.
  if (shown) Show();
}

// Takes effect at the next Layout. Before SetStrings the count is 0, so the null array is not
// touched.
void TitleMenuStr::SetMark(int i, uint8_t value) {
  if (i < 0 || i >= string_count) return;
  mark_values[i] = value;
}

void TitleMenuStr::SetCheckStar() { SelectMark(1, -10, -45); }

void TitleMenuStr::SetNewStar() { SelectMark(0, -24, -50); }

void TitleMenuStr::SelectMark(uint8_t kind, int dy, int dx) {
  // The report names SetCheckStar whichever sign was asked for.
  if (shown) {
    ShowError("TitleMenuStr::SetCheckStar/タスクに登録されている時は変更できません。");
    return;
  }
  mark_kind = kind;
  RebuildMarks();
  mark_dy = dy;
  mark_dx = dx;
}

void TitleMenuStr::Show() {
  RegisterFrame();
  for (int i = 0; i < line_count; ++i) {
    if (!lines[i].registered) g_task.SetTask(&lines[i]);
    if (!marks[i].registered) g_task.SetTask(&marks[i]);
  }
  TitleMenuBase::SetSelection(0);
  shown = 1;
}

void TitleMenuStr::Hide() {
  RemoveFrame();
  for (int i = 0; i < line_count; ++i) {
    Unregister(lines[i]);
    Unregister(marks[i]);
  }
  shown = 0;
}

void TitleMenuStr::Destroy() {
  Hide();
  ReleaseLines();
  mark_values.reset();
  line_map.reset();
  TitleMenuBase::FreeItems();
  TitleMenuStr::Clear();
}

C2DObject* TitleMenuStr::GetSelectedItem() {
  if (!lines) return nullptr;
  if (fixed) return selection >= 0 && selection < line_count ? &lines[selection] : nullptr;
  if (selection < 0 || selection >= string_count) return nullptr;
  const int line = line_map[selection];
  return line < line_count ? &lines[line] : nullptr;
}

void TitleMenuStr::SetSelKotei(bool on) {
  if (item_count != string_count) {
    ShowError("TitleMenuStr::SetSelKotei/文字列の数とメニューに表示する数が違います。");
    return;
  }
  fixed = on ? 1 : 0;
  // Switching off restores nothing: wrap stays 0, and the next scrolling Layout cuts and fades the
  // lines again.
  if (!on) return;
  wrap = 0;
  const int n = item_count < line_count ? item_count : line_count;
  // Scrolling leaves lines cut and faded, and the fixed branch of Layout does not call CutAndFade,
  // so full corners and opacity are restored here.
  for (int i = 0; i < n; ++i) {
    lines[i].ResetCorners();
    lines[i].SetAlpha(255);
  }
}

// Top edge of a row. With N = 10, h = 40, no text offset and string 0 selected, scroll is 380 and
// RowY(0) = 400 + y - 380 = y + 20, which centres the row on y. Index -1 gives the row above it,
// used when wrapping.
float TitleMenuStr::RowY(int j) const {
  return static_cast<float>(string_count - j) * static_cast<float>(row_height) + y - scroll + text_y_offset;
}

int TitleMenuStr::Layout() {
  const float xm = WrappedX();
  const int N = string_count;
  const int L = line_count;
  const float h = static_cast<float>(row_height);
  if (N == 0 || L == 0 || row_height == 0) {
    window.SetPosition(0.0f, y + 22.0f);
    return 1;
  }
  // Lines are recycled, so a mark left by an earlier string would stay in view; place brings back
  // those whose string is marked. In fixed mode all of them stay parked.
  for (int i = 0; i < L; ++i) marks[i].SetPosition(-100.0f, -100.0f);
  if (fixed) {
    window.SetPosition(0.0f, y + 22.0f - static_cast<float>(N) * h + scroll - text_y_offset);
    // Only the lines there are: a longer list shows its first L strings.
    const int shown_lines = N < L ? N : L;
    for (int i = 0; i < shown_lines; ++i) {
      lines[i].SetString(strings[i]);
      lines[i].SetPosition(xm, y - static_cast<float>(i) * h);
    }
    return 1;
  }
  window.SetPosition(0.0f, y + 22.0f);
  // The string whose row holds the centre line.
  float kf = static_cast<float>(N) - scroll / h;
  // The cast truncates toward zero, so negative values are shifted first. With N = 10 and h = 40,
  // scroll 420 gives -0.5, then -1.5, then k = -1, which wraps to string 9.
  if (kf < 0.0f) kf -= 1.0f;
  const int k = static_cast<int>(kf);
  const int c = WrapIndex(k, N);
  centre_string = c;
  // Starting from the line that already shows the centre string keeps its neighbours on their
  // lines too, so their texts need no new rendering.
  const int b = line_map[c] < L ? line_map[c] : 0;
  const int half = (L - 2) / 2;
  // One row more: below while the scroll stands in the first half of a row,
  // else above.
  float within = static_cast<float>(std::fmod(static_cast<double>(scroll), static_cast<double>(row_height)));
  if (within < 0.0f) within += h;
  // With L = 8 the loop covers -3 to 3 and the extra row is 4 or -4, both the same line of the
  // ring. At h = 40 and scroll 370, within is 10: the centre row reaches from y + 30 to y - 10, so
  // the gap is below.
  const int extra = within < static_cast<float>(row_height / 2) ? half + 1 : -half - 1;
  auto place = [&](int j) {
    const int index = k + j;
    const int line_index = WrapIndex(b + j, L);
    StringObject& line = lines[line_index];
    if (!wrap && (index < 0 || index >= N)) {
      line.SetPosition(0.0f, 0.0f);  // below the band, faded out
      return;
    }
    const int s = WrapIndex(index, N);
    line_map[s] = static_cast<uint8_t>(line_index);
    line.SetString(strings[s]);
    const float row = RowY(index);
    line.SetPosition(xm, row);
    if (mark_values[s] != 0) marks[line_index].SetPosition(xm + static_cast<float>(mark_dx), row + h / 2.0f + static_cast<float>(mark_dy));
  };
  for (int j = -half; j <= half; ++j) place(j);
  place(extra);
  // Each line and mark cut and faded from its own top edge.
  for (int i = 0; i < L; ++i) {
    CutAndFade(lines[i], lines[i].position_y * 10.0f);
    CutAndFade(marks[i], marks[i].position_y * 10.0f);
  }
  PlaceBorder(RowY(0));
  return 1;
}
