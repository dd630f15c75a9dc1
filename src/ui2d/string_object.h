#pragma once
// A 2D object whose texture shows a line of text: the text is drawn into a
// memory bitmap of the box size (our own DIB) with optional outline and drop
// shadow, the bitmap's alpha is turned so that only the drawn pixels are
// opaque, and the pixels are copied into the texture. Every change re-renders
// at once, except SetStringLater, which the ranking worker calls: it hands
// the text over for the next Update. Texts are CP932, at most 255 bytes.
//
// Which pixels are drawn: the bitmap starts opaque black; the text is
// rasterised once into coverage masks; then per pass (shadow at (o, o),
// outline at eight offsets around (2, 2), the text at (2, 2)) every pixel with
// coverage c > 0 takes colour + (pass colour - colour) x c / 255 and loses its
// alpha; the second alpha inversion makes exactly those pixels opaque and
// every other one 0x00000000. An antialiased edge is thus opaque and blended
// toward what lay under it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text.h"
#include "ui2d/c2d_object.h"

// One row of the DIB format table: Direct3D format number, bits per pixel
// and the channel masks.
struct DibFormat {
  int format;  // -1 ends the table
  int bits;
  uint32_t alpha_mask, red_mask, green_mask, blue_mask;
};
// The row of the format; null when the table has none.
const DibFormat* FindDibFormat(int format);
// The table itself, ended by the row whose format is -1.
const DibFormat* DibFormatTable();

// The 16-bit forms of an A8R8G8B8 pixel PushImage writes into a 16-bit texture.
uint16_t ArgbToA4R4G4B4(uint32_t argb);
uint16_t ArgbToA1R5G5B5(uint32_t argb);

// Copies h rows of a DIB into a locked surface: row for row when the formats
// match, converted from an A8R8G8B8 DIB to A4R4G4B4 or A1R5G5B5, else
// nothing. Never writes outside dst_w x dst_h nor reads outside the DIB.
void CopyDibToSurface(int dib_format, const uint8_t* dib, int dib_stride, int w, int h, int dst_format,
                      uint8_t* dst, int dst_pitch, int dst_w, int dst_h);

class StringObject : public C2DObject {
 public:
  static constexpr size_t kTextBytes = 256;  // the text field, NUL included

  StringObject();
  ~StringObject() override = default;

  void Clear() override;
  int Draw() override;  // the base's draw
  // Renders a text handed over by SetStringLater, advances the busy dots,
  // then the base's update. 0 when that render failed (reported once).
  int Update() override;
  // Font, bitmap and texture freed, then Clear.
  void Release() override;

  // Stores the text, outline flag, font sizes and colours, then SetTextSize.
  // On a device without 512-pixel textures a box wider than 256 px is scaled
  // down to 256 wide (height and font sizes with it, font sizes truncated).
  int Create(float width, float height, const char* text, int font_width, int font_height, bool outline,
             uint32_t text_colour, uint32_t outline_colour);
  // Box := image size := (width, height); font, texture, bitmap and the
  // quad of the whole box at the layout origin.
  int SetTextSize(float width, float height);
  // A text of more than 255 bytes is refused (reported, 0, text kept); an
  // unchanged text does nothing; else stored and rendered, the dots stop.
  int SetString(const char* text);
  // Any thread: the same length check; a changed text is kept for the next
  // Update to render. The dots are left as they are.
  int SetStringLater(const char* text);
  int SetOutline(bool on);                     // unchanged: nothing
  int SetTextColor(uint32_t colorref);         // unchanged: nothing
  int SetShadow(bool on, int offset, uint32_t colorref);
  int SetFontSize(int width, int height);      // unchanged: nothing
  int RebuildFont();
  void DeleteFont();
  // A new texture of the box size and a new bitmap (formats 21, 25, 26
  // tried in turn), then a render.
  int CreateTexture();
  // The memory bitmap in a format of the table, zeroed; 0 for a format not
  // in the table or a box it cannot hold.
  int CreateDib(int format);
  void FreeDib();
  // Draws the text into the bitmap and pushes it into the texture; 1 at
  // once while render suspended is set.
  int Render();
  int XorAlpha();   // inverts the alpha bits of every pixel of the bitmap
  int PushImage();  // the bitmap into level 0 of the texture

  char text[kTextBytes];                 // CP932, NUL-terminated; main thread
  std::unique_ptr<plat::Font> font;      // null: none
  int font_weight = 0;                   // 0: the face's default
  int font_width = 0, font_height = 0;   // CreateFontA's nWidth, nHeight (px)
  char face[256];                        // CP932; "MS ゴシック" after Clear
  uint8_t outline_on = 0, shadow_on = 0;
  int8_t shadow_offset = 0;              // pixels
  std::atomic<uint8_t> busy_dots{0};     // set by owners (also from the ranking worker)
  int dots_period = 20;                  // frames per dot
  std::atomic<int> dots_counter{0};
  std::atomic<bool> render_pending{false};  // a text from SetStringLater waits
  uint32_t text_color = 0xFFFFFF;        // COLORREF 0x00BBGGRR
  uint32_t outline_color = 0, shadow_color = 0;
  std::unique_ptr<uint8_t[]> dib;        // the bitmap: h + 1 rows of stride bytes, top-down
  int dib_format = 0;                    // 21, 25 or 26
  size_t dib_size = 0;                   // stride x h
  int dib_stride = 0;                    // bytes per row
  int dib_width = 0, dib_height = 0;     // pixels the bitmap was made for
  float box_width = 0.0f, box_height = 0.0f;  // pixels: bitmap, texture and quad
  uint8_t render_suspended = 0;          // set by owners around a batch of changes

 private:
  int RenderText(const char* shown);
  void Composite(int ox, int oy, uint32_t colorref);

  std::mutex latest_mutex_;              // guards latest_text_
  char latest_text_[kTextBytes];         // the newest text of either thread
  std::vector<plat::GlyphMask> glyphs_;  // the masks of the text being rendered
};
