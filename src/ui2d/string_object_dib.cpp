// StringObject's memory bitmap: the format table, creation, the render passes
// with their compositing rule, the alpha inversion and the copy into the
// texture.
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "platform/image.h"
#include "ui2d/string_object.h"

namespace {

constexpr DibFormat kDibFormats[] = {
    {22, 32, 0, 0xFF0000, 0xFF00, 0xFF},                 // X8R8G8B8
    {21, 32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF},       // A8R8G8B8
    {24, 16, 0, 0x7C00, 0x3E0, 0x1F},                    // X1R5G5B5
    {23, 16, 0, 0xF800, 0x7E0, 0x1F},                    // R5G6B5
    {25, 16, 0x8000, 0x7C00, 0x3E0, 0x1F},               // A1R5G5B5
    {26, 16, 0xF000, 0xF00, 0xF0, 0xF},                  // A4R4G4B4
    {-1, 0, 0, 0, 0, 0},
};

// The eight outline offsets around the text's (2, 2).
constexpr int kOutline[8][2] = {{2, 1}, {1, 2}, {3, 2}, {2, 3}, {3, 3}, {1, 3}, {1, 1}, {3, 1}};

// A channel of `pixel` under `mask` moved toward the 8-bit `target` by
// coverage c (1..255), rounded.
uint32_t BlendChannel(uint32_t pixel, uint32_t mask, uint32_t target8, uint32_t c) {
  // Shifting by the 32 trailing zeros of an empty mask would be undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  const uint32_t v = (pixel & mask) >> shift;
  // Scales the 8-bit target to the width of the channel, then blends. Under mask 0x7C00 the
  // maximum is 31, so target 255 becomes 31; over a 0 pixel with coverage 128 the result is (31 x
  // 128 + 127) / 255 = 16, stored as 0x4000.
  const uint32_t t = (target8 * max + 127) / 255;
  const uint32_t out = (v * (255 - c) + t * c + 127) / 255;
  return (out << shift) & mask;
}

}  // namespace

const DibFormat* DibFormatTable() { return kDibFormats; }

const DibFormat* FindDibFormat(int format) {
  for (const DibFormat* f = kDibFormats; f->format != -1; ++f) {
    if (f->format == format) return f;
  }
  return nullptr;
}

// Keeps the top four bits of each channel without rounding: 0xFF804020 becomes 0xF842.
uint16_t ArgbToA4R4G4B4(uint32_t argb) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
}

// Alpha becomes 1 for any value but 0, and colours keep their top five bits: 0xFF804020 becomes
// 0xC104.
uint16_t ArgbToA1R5G5B5(uint32_t argb) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return static_cast<uint16_t>((a != 0 ? 1u : 0u) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

void CopyDibToSurface(int dib_format, const uint8_t* dib, int dib_stride, int w, int h, int dst_format,
                      uint8_t* dst, int dst_pitch, int dst_w, int dst_h) {
  const DibFormat* src = FindDibFormat(dib_format);
  const DibFormat* out = FindDibFormat(dst_format);
  if (src == nullptr || out == nullptr || dib == nullptr || dst == nullptr) return;
  // Only the area common to bitmap and surface is copied; surface pixels beyond it keep their
  // contents.
  const int rows = h < dst_h ? h : dst_h;
  const int cols = w < dst_w ? w : dst_w;
  if (rows <= 0 || cols <= 0) return;
  if (dib_format == dst_format) {
    int bytes = cols * src->bits / 8;
    if (bytes > dib_stride) bytes = dib_stride;
    for (int y = 0; y < rows; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * dst_pitch, dib + static_cast<size_t>(y) * dib_stride,
                  static_cast<size_t>(bytes));
    return;
  }
  if (dib_format != 21 || (dst_format != 25 && dst_format != 26)) return;  // no other pair is converted
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = dib + static_cast<size_t>(y) * dib_stride;
    uint8_t* d = dst + static_cast<size_t>(y) * dst_pitch;
    for (int x = 0; x < cols; ++x) {
      // The pixel is put together from B, G, R, A bytes, so the result does not depend on the byte
      // order or alignment of the machine.
      const uint32_t argb = static_cast<uint32_t>(s[4 * x]) | static_cast<uint32_t>(s[4 * x + 1]) << 8 |
                            static_cast<uint32_t>(s[4 * x + 2]) << 16 | static_cast<uint32_t>(s[4 * x + 3]) << 24;
      const uint16_t v = dst_format == 26 ? ArgbToA4R4G4B4(argb) : ArgbToA1R5G5B5(argb);
      d[2 * x] = static_cast<uint8_t>(v & 0xFF);
      d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

// Builds the new bitmap completely before replacing the old one, so a refused format, a bad size
// or a lack of memory leaves the current bitmap and its fields untouched.
int StringObject::CreateDib(int format) {
  const DibFormat* f = FindDibFormat(format);
  if (f == nullptr) return 0;
  // Fractions of a pixel are cut off, as in CreateTexture, so bitmap and texture get the same
  // size.
  const int w = static_cast<int>(box_width), h = static_cast<int>(box_height);
  if (w < 1 || h < 1 || w > plat::kMaxImageSide || h > plat::kMaxImageSide) return 0;
  // Rows are rounded up to a multiple of four bytes: five 16-bit pixels take 10 bytes and get a
  // stride of 12.
  const int stride = ((w * f->bits / 8) + 3) / 4 * 4;
  // One row more than the texture, as the bitmap was always made.
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h + 1);
  // The trailing parentheses zero the memory, and nothrow makes a failed allocation return null
  // instead of throwing.
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[bytes]());
  if (!memory) return 0;
  dib = std::move(memory);
  dib_format = format;
  // Leaves out the extra row, so the clearing and the alpha inversion stop at the last visible
  // row.
  dib_size = static_cast<size_t>(stride) * static_cast<size_t>(h);
  dib_stride = stride;
  dib_width = w;
  dib_height = h;
  return 1;
}

void StringObject::FreeDib() {
  dib.reset();
  dib_format = 0;
  dib_size = 0;
  dib_stride = 0;
  dib_width = dib_height = 0;
}

int StringObject::CreateTexture() {
  // A texture this object does not own is only forgotten, not released.
  if (owns_texture && texture != 0) ReleaseTextureCached(texture);
  // Reset before the attempt, so that a failed creation leaves id 0, which PushImage refuses,
  // rather than a released id.
  texture = 0;
  owns_texture = 1;
  const int w = static_cast<int>(box_width), h = static_cast<int>(box_height);
  // This status stands when there is no device, so that case is reported like a failed creation.
  plat::Status s = plat::Status::InvalidCall;
  plat::TextureId id = 0;
  if (g_d3d.device != nullptr) s = g_d3d.device->CreateTexture(w, h, id);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "StringObject::CreateTexture/テクスチャの作成に失敗");
    return 0;
  }
  texture = id;
  FreeDib();
  // Stops at the first format that works. The size limits are the same for all three, so a later
  // one can succeed only where an earlier one ran out of memory.
  if (!CreateDib(21) && !CreateDib(25) && !CreateDib(26)) {
    ShowError("StringObject::CreateTextureに失敗。\nHBITMAPを作成できませんでした。");
    return 0;
  }
  return Render();
}

int StringObject::XorAlpha() {
  if (!dib) return 1;  // no bitmap: nothing to invert
  uint8_t* p = dib.get();
  switch (dib_format) {
    case 21:
      // Alpha is the fourth byte of each pixel. Running over the whole buffer works because 32-bit
      // rows have no padding.
      for (size_t i = 3; i < dib_size; i += 4) p[i] = static_cast<uint8_t>(~p[i]);
      return 1;
    case 25:
      // Alpha is the top bit of the second byte of each pixel. Row padding is flipped too, but it
      // is never copied to the texture.
      for (size_t i = 1; i < dib_size; i += 2) p[i] ^= 0x80;
      return 1;
    case 26:
      for (size_t i = 1; i < dib_size; i += 2) p[i] ^= 0xF0;
      return 1;
    default:
      ShowError("StringObject::XorAlpha/このフォーマットのDIBでは、α値を反転できません。");
      return 0;
  }
}

// Blends one pass into the bitmap, with the masks moved by (ox, oy). Render calls it once per pass
// over the same glyphs_, so later passes lie on top of earlier ones.
void StringObject::Composite(int ox, int oy, uint32_t colorref) {
  const DibFormat* f = FindDibFormat(dib_format);
  if (f == nullptr) return;
  // COLORREF keeps red in its low byte.
  const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  // Locals: the pixel writes below may alias any member.
  uint8_t* const base = dib.get();
  const int width = dib_width, height = dib_height, stride = dib_stride;
  const int bytes_per_pixel = f->bits / 8;
  for (const plat::GlyphMask& m : glyphs_) {
    const int x0 = ox + m.x, y0 = oy + m.y;
    // The mask's columns and rows that fall inside the bitmap.
    const int col_begin = x0 < 0 ? -x0 : 0;
    // A mask 10 wide at x0 = -3 in a bitmap 5 wide runs over columns 3 to 7, which land on pixels
    // 0 to 4. For a mask wholly outside, the end is not above the beginning and the loops do
    // nothing.
    const int col_end = x0 + m.w > width ? width - x0 : m.w;
    const int row_begin = y0 < 0 ? -y0 : 0;
    const int row_end = y0 + m.h > height ? height - y0 : m.h;
    for (int row = row_begin; row < row_end; ++row) {
      const uint8_t* cov = m.coverage.data() + static_cast<size_t>(row) * m.w;
      // With a negative x0 this points before the row; adding col, which starts at -x0, brings it
      // back inside.
      uint8_t* line = base + static_cast<size_t>(y0 + row) * stride + static_cast<ptrdiff_t>(x0) * bytes_per_pixel;
      for (int col = col_begin; col < col_end; ++col) {
        const uint32_t c = cov[col];
        // Uncovered pixels must keep their alpha, since that is what makes them transparent at the
        // end.
        if (c == 0) continue;
        uint8_t* px = line + static_cast<ptrdiff_t>(col) * bytes_per_pixel;
        if (bytes_per_pixel == 4) {
          // A shortcut with the same result as the blend, which at 255 gives exactly the pass
          // colour.
          if (c == 255) {
            px[0] = static_cast<uint8_t>(b);  // fully covered: the pass colour itself
            px[1] = static_cast<uint8_t>(g);
            px[2] = static_cast<uint8_t>(r);
          } else {
            // B, G, R, A bytes: the common case without masks.
            px[0] = static_cast<uint8_t>((px[0] * (255 - c) + b * c + 127) / 255);
            px[1] = static_cast<uint8_t>((px[1] * (255 - c) + g * c + 127) / 255);
            px[2] = static_cast<uint8_t>((px[2] * (255 - c) + r * c + 127) / 255);
          }
          // Alpha 0 marks the pixel as drawn, whatever its coverage; the closing XorAlpha turns it
          // into 255.
          px[3] = 0;
        } else {
          const uint32_t v = static_cast<uint32_t>(px[0]) | static_cast<uint32_t>(px[1]) << 8;
          // Only the three colour masks are combined, so the alpha bits come out 0, the same mark
          // as in the 32-bit case.
          const uint32_t out = BlendChannel(v, f->red_mask, r, c) | BlendChannel(v, f->green_mask, g, c) |
                               BlendChannel(v, f->blue_mask, b, c);
          px[0] = static_cast<uint8_t>(out & 0xFF);
          px[1] = static_cast<uint8_t>(out >> 8);
        }
      }
    }
  }
}

int StringObject::Render() { return RenderText(text); }

// Takes the text as a parameter so that Update can show the text with dots while the stored one
// stays unchanged.
int StringObject::RenderText(const char* shown) {
  // Reported as success: the setters have stored their values, and the next render after the flag
  // is cleared shows them together.
  if (render_suspended) return 1;
  // Without a bitmap or font Create failed (and said so) or was never run.
  if (!dib || !font) return 0;
  std::memset(dib.get(), 0, dib_size);
  // Turns the zeroed bitmap into opaque black, against which the passes mark their pixels with
  // alpha 0. A white, fully covered pixel goes 0xFF000000, 0x00FFFFFF, 0xFFFFFFFF; an untouched
  // one returns to 0x00000000.
  if (!XorAlpha()) return 0;
  font->Rasterize(shown, glyphs_);
  // The order is shadow, outline, text: each pass covers the one before, so the text stays
  // readable on top.
  if (shadow_on) Composite(shadow_offset, shadow_offset, shadow_color);
  if (outline_on) {
    for (const auto& o : kOutline) Composite(o[0], o[1], outline_color);
  }
  Composite(2, 2, text_color);
  if (!XorAlpha()) return 0;
  return PushImage();
}

int StringObject::PushImage() {
  if (g_d3d.device == nullptr || texture == 0 || !dib) {
    ShowErrorHr(plat::Status::InvalidCall, "StringObject::PushImage/LockRectに失敗");
    return 0;
  }
  plat::Locked locked;
  plat::Status s = g_d3d.device->LockTexture(texture, locked);
  // A failed lock returns without unlocking; after a successful one the copy has no exit that
  // skips UnlockTexture.
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "StringObject::PushImage/LockRectに失敗");
    return 0;
  }
  // Textures are A8R8G8B8.
  CopyDibToSurface(dib_format, dib.get(), dib_stride, dib_width, dib_height, 21, locked.bits, locked.pitch,
                   locked.width, locked.height);
  s = g_d3d.device->UnlockTexture(texture);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "StringObject::PushImage/UnlockRectに失敗");
    return 0;
  }
  return 1;
}
