// StringObject: creation, the setters with their skip rules, the hand-over
// from the ranking worker and the busy dots.
#include "ui2d/string_object.h"

#include <cstdio>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "platform/platform.h"

namespace {

constexpr const char* kTooLong = "StringObject/文字列の最大数を超えました。";

// The length of a text, or kTextBytes when it has that many bytes or more
// (never reads further).
size_t BoundedLength(const char* s) {
  // Null counts as an empty text.
  if (s == nullptr) return 0;
  const void* end = std::memchr(s, '\0', StringObject::kTextBytes);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - s) : StringObject::kTextBytes;
}

// The destination must hold len + 1 bytes. A null source comes with length 0, which skips the
// memcpy.
void CopyText(char* dst, const char* src, size_t len) {
  if (len > 0) std::memcpy(dst, src, len);
  dst[len] = '\0';
}

}  // namespace

StringObject::StringObject() { StringObject::Clear(); }

void StringObject::Clear() {
  text[0] = '\0';
  {
    std::lock_guard lock(latest_mutex_);
    latest_text_[0] = '\0';
  }
  font.reset();
  font_weight = font_width = font_height = 0;
  std::snprintf(face, sizeof face, "%s", "MS ゴシック");
  outline_on = shadow_on = 0;
  shadow_offset = 0;
  busy_dots = 0;
  dots_period = 20;
  dots_counter = 0;
  render_pending = false;
  text_color = 0xFFFFFF;
  outline_color = shadow_color = 0;
  dib.reset();
  dib_format = 0;
  dib_size = 0;
  dib_stride = 0;
  dib_width = dib_height = 0;
  box_width = box_height = 0.0f;
  render_suspended = 0;
  const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    vertices[i].color = 0xFFFFFFFFu;
    vertices[i].u = us[i];
    vertices[i].v = vs[i];
  }
}

int StringObject::Draw() { return C2DObject::Draw(); }

void StringObject::Release() {
  DeleteFont();
  FreeDib();
  C2DObject::Release();
  StringObject::Clear();
}

int StringObject::Create(float width, float height, const char* new_text, int new_font_width, int new_font_height,
                         bool outline, uint32_t text_colour, uint32_t outline_colour) {
  // For example, a 512 x 64 box with a 16 pixel high font becomes 256 x 32 with an 8 pixel high
  // font.
  if (!g_d3d.large_texture && width > 256.0f) {
    // All three scaled by the old width before it becomes 256.
    height = height * 256.0f / width;
    new_font_width = static_cast<int>(static_cast<float>(new_font_width) * 256.0f / width);
    new_font_height = static_cast<int>(static_cast<float>(new_font_height) * 256.0f / width);
    width = 256.0f;
  }
  // Checked before any member is written, so a refused text leaves the object as it was.
  const size_t len = BoundedLength(new_text);
  if (len >= kTextBytes) {
    ShowError(kTooLong);
    return 0;
  }
  CopyText(text, new_text, len);
  {
    // latest_text_ follows text, so that SetStringLater compares with the newest text whichever
    // thread set it.
    std::lock_guard lock(latest_mutex_);
    CopyText(latest_text_, new_text, len);
  }
  outline_on = outline ? 1 : 0;
  font_width = new_font_width;
  font_height = new_font_height;
  text_color = text_colour;
  outline_color = outline_colour;
  return SetTextSize(width, height);
}

int StringObject::SetTextSize(float width, float height) {
  if (BoundedLength(text) >= kTextBytes) {
    ShowError(kTooLong);
    return 0;
  }
  box_width = image_width = width;
  box_height = image_height = height;
  // The font comes before the texture because CreateTexture ends in a render, which returns 0
  // without a font.
  if (!RebuildFont()) return 0;
  if (!CreateTexture()) return 0;
  // The whole box at the layout origin.
  const float w = width * 0.1f, h = height * 0.1f;
  // Layout units are a tenth of a pixel count and y points up: a 256 x 32 box spans (0, 0) to
  // (25.6, -3.2).
  const float xs[4] = {0.0f, w, w, 0.0f}, ys[4] = {0.0f, 0.0f, -h, -h};
  const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) vertices[i] = Vertex2D{xs[i], ys[i], 0.0f, 0xFFFFFFFFu, us[i], vs[i]};
  return 1;
}

int StringObject::SetString(const char* new_text) {
  const size_t len = BoundedLength(new_text);
  if (len >= kTextBytes) {
    ShowError(kTooLong);
    return 0;
  }
  if (std::strncmp(text, new_text ? new_text : "", kTextBytes) == 0) return 1;
  CopyText(text, new_text, len);
  {
    // Replaces a handed-over text that still waits; the pending Update then copies this same text
    // and merely renders it again.
    std::lock_guard lock(latest_mutex_);
    CopyText(latest_text_, new_text, len);
  }
  const int result = Render();
  busy_dots = 0;
  dots_counter = 0;
  return result;
}

// Touches only latest_text_ and the pending flag. The field text, the bitmap and the texture are
// left to Update, so nothing is rendered on the calling thread.
int StringObject::SetStringLater(const char* new_text) {
  const size_t len = BoundedLength(new_text);
  if (len >= kTextBytes) {
    ShowError(kTooLong);
    return 0;
  }
  // Held across comparison, copy and flag, so that Update cannot copy a half-written text.
  std::lock_guard lock(latest_mutex_);
  if (std::strncmp(latest_text_, new_text ? new_text : "", kTextBytes) != 0) {
    CopyText(latest_text_, new_text, len);
    render_pending = true;
  }
  return 1;
}

int StringObject::SetOutline(bool on) {
  const uint8_t v = on ? 1 : 0;
  if (v == outline_on) return 1;
  outline_on = v;
  return Render();
}

int StringObject::SetTextColor(uint32_t colorref) {
  if (colorref == text_color) return 1;
  text_color = colorref;
  return Render();
}

// Has no test for unchanged values, so each call renders. The offset is narrowed to 8 bits and
// must lie in -128..127; 200 would become -56.
int StringObject::SetShadow(bool on, int offset, uint32_t colorref) {
  shadow_on = on ? 1 : 0;
  shadow_offset = static_cast<int8_t>(offset);
  shadow_color = colorref;
  return Render();
}

int StringObject::SetFontSize(int width, int height) {
  if (width == font_width && height == font_height) return 1;
  font_width = width;
  font_height = height;
  if (!RebuildFont()) return 0;
  return Render();
}

int StringObject::RebuildFont() {
  // The old font goes first, so after a failure there is none and renders return 0 until a later
  // call succeeds.
  DeleteFont();
  plat::TextRasterizer* raster = plat::Installed().text;
  if (raster != nullptr) {
    plat::FontSpec spec;
    spec.width = font_width;
    spec.height = font_height;
    spec.weight = font_weight;
    spec.face = face;
    font = raster->CreateFont(spec);
  }
  if (!font) {
    ShowError("フォントの作成に失敗");
    return 0;
  }
  return 1;
}

void StringObject::DeleteFont() { font.reset(); }

int StringObject::Update() {
  // The flag is taken before the text is copied. If a worker stores another text in between, it
  // sets the flag again and the next Update renders once more, so no text is lost.
  if (render_pending.exchange(false)) {
    // Cleared before the render: a render that fails is reported once.
    {
      std::lock_guard lock(latest_mutex_);
      std::memcpy(text, latest_text_, kTextBytes);
    }
    if (!Render()) return 0;
  }
  // A period of 0 or less turns the animation off and keeps the modulo below from dividing by
  // zero.
  if (text[0] != '\0' && busy_dots && dots_period > 0) {
    // One local copy serves both the test and the phase, since the shared counter may be changed
    // meanwhile.
    const int counter = ++dots_counter;
    if (counter % dots_period == 0) {
      static const char* const kDots[4] = {"", ".", "..", "..."};
      // With a period of 20, counts 20, 40 and 60 show one, two and three dots and count 80 shows
      // none. A counter that has wrapped below zero can give a negative phase, which is drawn as
      // no dots.
      const int phase = (counter / dots_period) % 4;
      // Text and dots side by side in a buffer of their own: the stored text
      // never grows, whatever its length.
      char shown[kTextBytes + 4];
      // At most 255 bytes of text, three dots and the NUL make 259, which fits the 260 byte
      // buffer.
      const size_t len = BoundedLength(text);
      std::memcpy(shown, text, len);
      std::snprintf(shown + len, sizeof shown - len, "%s", kDots[phase < 0 ? 0 : phase]);
      if (!RenderText(shown)) return 0;
    }
  }
  return C2DObject::Update();
}
