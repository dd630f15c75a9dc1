#pragma once
// Scrolling menus. TitleMenuBase is a vertical menu of 2D items with a
// selection window: the list scrolls smoothly so that the selected item sits
// on the centre line, rows are cut at the edges of a visible band and fade
// toward them, the list can wrap around and the whole menu can slide
// sideways. TitleMenuStr shows a table of strings of any length through a
// small ring of recycled text sprites (one more than the visible rows), with
// an optional mark beside chosen strings. The owner calls the moves on input
// and Scroll once per frame. Pixels of the layout, y up. Main thread only.
#include <cstdint>
#include <memory>

#include "ui2d/c2d_object.h"
#include "ui2d/string_object.h"

class TitleMenuBase {
 public:
  static constexpr float kWindowKey = 90.0f;
  static constexpr float kBorderKey = 80.0f;
  static constexpr float kItemKey = 101.0f;

  TitleMenuBase();
  virtual ~TitleMenuBase();  // frees the item table
  TitleMenuBase(const TitleMenuBase&) = delete;
  TitleMenuBase& operator=(const TitleMenuBase&) = delete;

  // Everything 0 or off, scroll steps 5 and 1, slide steps 50 and 1; the
  // scroll target stays.
  virtual void Clear();
  // The selection window (key 90, game.ini WIDTH wide, at (0, 100)) and the
  // border line (key 80, WIDTH x 2, at (0, 0)); 0 when a load fails.
  virtual int LoadImages();
  virtual void Release();              // both images, the item table, Clear
  // An odd v: stored, both extents ((v - 1) / 2 + 0.5) x h. Even: refused.
  virtual void SetMenuViewNum(int v);
  virtual void SetMenuNum(int n);      // a new table of n items, none added
  virtual void SetPosition(float x, float y);  // x, y and the slide target
  // The moves return 1 when the selection moved. Without wrap a move past
  // an end stops there and returns 0; with wrap the list keeps scrolling the
  // same way across the wrap point. With no items they do nothing.
  virtual int MoveUp(int k);
  virtual int StepUp();                // refused while the scroll lags more than 50 px
  virtual int MoveDown(int k);
  virtual int StepDown();
  // s := i with the scroll on its target at once, then Layout.
  virtual void SetSelection(int i);
  virtual void Show();                 // registers window and items; selection 0
  virtual void Hide();
  virtual int Add(C2DObject* item);    // key 101; beyond n: refused
  // One frame of scrolling and sliding, then Layout.
  virtual int Scroll();
  virtual void Destroy();              // Hide, the table freed, Clear (images kept)
  // The selected item; null when there is none.
  virtual C2DObject* GetSelectedItem();
  // Fixed selection (only when v = n): the list stands still, the window moves.
  virtual void SetSelKotei(bool on);
  virtual int Layout();

  void SetRowHeight(int h);                    // and both extents again
  void SetCentreOffset(float up, float down);  // each extent only when positive
  // The scroll position that puts item i on the centre line.
  float TargetFor(int i) const;
  // x wrapped into (-160, 800]: a menu slid past 800 px comes in from the left.
  float WrappedX() const;
  // Opacity of a row edge at height e: 255 within 23 px of the centre line,
  // 0 beyond the band, linear in between.
  int EdgeAlpha(float e) const;
  // The row cut to the band and faded, its top at `top`.
  void CutAndFade(C2DObject& row, float top) const;
  void PlaceBorder(float first_top);

  int row_height = 0;                  // h, pixels
  float x = 0.0f, y = 0.0f;            // left edge of the items; y the centre line
  int selection = 0;                   // s
  int view_count = 0;                  // v, odd
  C2DObject window, border;            // selection window, border line
  C2DObject** items = nullptr;         // the owner's objects; n entries
  int item_count = 0;                  // n
  int items_added = 0;
  float scroll = 0.0f;                 // p: position along the list
  float scroll_target = 0.0f;          // (n - s - 0.5) x h
  float slide_target = 0.0f;           // x eases toward it
  float upper_extent = 0.0f, lower_extent = 0.0f;  // the band is y - lower .. y + upper
  uint8_t wrap = 0;                    // set by owners
  float scroll_max_step = 5.0f, scroll_min_step = 1.0f;
  float slide_max_step = 50.0f, slide_min_step = 1.0f;
  uint8_t border_shown = 0, fixed = 0, shown = 0;

 protected:
  void RegisterFrame();   // window, and the border when it is shown
  void RemoveFrame();
  void FreeItems();
};

class TitleMenuStr : public TitleMenuBase {
 public:
  static constexpr float kLineKey = 100.0f;
  static constexpr float kMarkKey = 95.0f;

  TitleMenuStr();
  ~TitleMenuStr() override;

  void Clear() override;
  int LoadImages() override;           // the base's, then both signs (key 95)
  void Release() override;
  void SetMenuViewNum(int v) override; // refused
  void SetMenuNum(int n) override;     // refused
  void Show() override;
  void Hide() override;
  int Add(C2DObject* item) override;   // refused
  void Destroy() override;
  // The text line showing the selected string; null when there is none.
  C2DObject* GetSelectedItem() override;
  void SetSelKotei(bool on) override;  // only when n = N
  int Layout() override;

  // Replaces the strings (the caller's, N of them) and rebuilds v + 1 text
  // lines and their marks; shown again when shown.
  void SetStrings(const char* const* strings, int count, int view, int tag);
  void SetMark(int i, uint8_t value);  // non-zero: the mark beside string i
  void SetCheckStar();                 // marks are the cleared sign (only while hidden)
  void SetNewStar();                   // marks are the new-record sign (only while hidden)
  static int WrapIndex(int i, int count);  // i mod count, non-negative; 0 for no count

  std::unique_ptr<StringObject[]> lines;   // L recycled text lines
  int line_count = 0;                      // L = v + 1
  const char* const* strings = nullptr;    // the caller's table
  int string_count = 0;                    // N
  int tag = 0;
  float text_y_offset = 0.0f;              // pixels, added to every line's y
  std::unique_ptr<uint8_t[]> line_map;     // per string: the line that last showed it
  int centre_string = 0;
  C2DObject clear_sign, new_sign;
  std::unique_ptr<C2DObject[]> marks;      // L copies of the current sign
  std::unique_ptr<uint8_t[]> mark_values;  // per string
  uint8_t mark_kind = 1;                   // 1 cleared sign, 0 new-record sign
  int mark_dy = -10, mark_dx = -45;        // pixels

 private:
  void ReleaseLines();
  void RebuildMarks();
  // Only while hidden (else reported): sign `kind` becomes every line's
  // mark, with that sign's offsets dx, dy (pixels).
  void SelectMark(uint8_t kind, int dy, int dx);
  float RowY(int j) const;                 // the row of unwrapped string index j
};
