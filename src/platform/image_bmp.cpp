// Windows and OS/2 bitmaps: info headers of 12, 40, 52, 56, 108 and 124
// bytes; BI_RGB at 1, 4, 8, 16 (555), 24 and 32 bits; BI_BITFIELDS at 16 and
// 32 bits with any masks; BI_RLE8 and BI_RLE4; bottom-up and top-down rows.
// Alpha only from a 32-bit file with a non-zero alpha mask, else opaque.
#include <cstring>

#include "platform/image.h"
#include "platform/last_error.h"

namespace plat {

namespace {

// Decodes one bitmap in stages, each relying on the checks of the one before. DecodeBmp has
// ReadHeader fill a Header, limits the sides and the pixel offset, loads a palette for depths up
// to 8 bits, then picks the run-length or the uncompressed decoder. Both decoders write into a
// local Image through Put, which reaches the caller only on success. A failure found here records
// its text through Bad or Unsupported and returns the matching status up the chain.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// Built byte by byte, so it works at unaligned offsets and on any host byte order.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

Status Bad(const char* why) {
  SetLastErrorText(why);
  return Status::BadData;
}
Status Unsupported(const char* why) {
  SetLastErrorText(why);
  return Status::Unsupported;
}

struct Header {
  int64_t width = 0, height = 0;  // height > 0 in absolute value; top_down from the sign
  bool top_down = false;
  // The 12-byte header has no compression field, so this default stands for it.
  uint32_t bits = 0, compression = kRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
  bool have_masks = false;
  size_t palette_offset = 0;  // from the file start
  size_t palette_entry = 4;   // bytes per palette entry
  uint32_t colors_used = 0;
  uint32_t off_bits = 0;
};

// The member order matches the B, G, R order of palette entries and 24-bit pixels, so both
// initialise it directly.
struct Color {
  uint8_t b, g, r, a;
};

// Does no bounds check: the caller must pass x and row inside the image.
void Put(Image& out, int64_t x, int64_t row_from_top, Color c) {
  uint8_t* p = out.bytes.data() + static_cast<size_t>(row_from_top) * out.pitch + static_cast<size_t>(x) * 4;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  p[3] = c.a;
}

Status ReadHeader(std::span<const uint8_t> f, Header& h) {
  // 14 bytes of file header plus the 4-byte info header size that is read next.
  if (f.size() < 18) return Bad("BMP header truncated");
  h.off_bits = U32(&f[10]);
  const uint32_t info = U32(&f[14]);
  if (info != 12 && info != 40 && info != 52 && info != 56 && info != 108 && info != 124)
    return Unsupported("BMP info header size not supported");
  // From here on, the fixed-offset reads for this header size stay inside the file.
  if (f.size() < 14 + static_cast<size_t>(info)) return Bad("BMP header truncated");
  const uint8_t* p = &f[18];
  if (info == 12) {
    // Sides are unsigned 16-bit here, so this header cannot express a top-down bitmap.
    h.width = U16(p);
    h.height = U16(p + 2);
    h.bits = U16(p + 6);
    h.palette_entry = 3;
  } else {
    h.width = static_cast<int32_t>(U32(p));
    const int32_t height = static_cast<int32_t>(U32(p + 4));
    h.top_down = height < 0;
    // Widened before negating: -2147483648 has no positive 32-bit counterpart.
    h.height = height < 0 ? -static_cast<int64_t>(height) : height;
    h.bits = U16(p + 10);
    h.compression = U32(p + 12);
    h.colors_used = U32(p + 28);
    if (info >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = U32(p + 36 + 4 * i);
      if (info >= 56) h.masks[3] = U32(p + 48);
      h.have_masks = true;
    }
  }
  h.palette_offset = 14 + info;
  if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
    if (info == 40) {
      // The masks follow a plain info header.
      const size_t n = h.compression == kAlphaBitfields ? 4 : 3;
      if (f.size() < h.palette_offset + 4 * n) return Bad("BMP masks truncated");
      for (size_t i = 0; i < n; ++i) h.masks[i] = U32(&f[h.palette_offset + 4 * i]);
      // A palette, if there is one, starts after the masks.
      h.palette_offset += 4 * n;
      h.have_masks = true;
    }
    if (h.bits != 16 && h.bits != 32) return Unsupported("BMP bit fields need 16 or 32 bits");
  } else if (h.compression == kRle8) {
    if (h.bits != 8) return Bad("BMP RLE8 needs 8 bits");
  } else if (h.compression == kRle4) {
    if (h.bits != 4) return Bad("BMP RLE4 needs 4 bits");
  } else if (h.compression != kRgb) {
    return Unsupported("BMP compression not supported");
  }
  // The other compressions have checked their own depth above. After this, a depth of 8 or less is
  // exactly 1, 4 or 8, which the palette size and the index unpacking rely on.
  if (h.compression == kRgb) {
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
      return Unsupported("BMP bit depth not supported");
    if (info == 12 && (h.bits == 16 || h.bits == 32)) return Unsupported("BMP bit depth not supported");
  }
  return Status::Ok;
}

Status ReadPalette(std::span<const uint8_t> f, const Header& h, std::vector<Color>& pal) {
  // Called only for depths up to 8, so the shift gives 2, 16 or 256 entries.
  const uint32_t max = 1u << h.bits;
  uint32_t n = h.colors_used == 0 ? max : h.colors_used;
  if (n > max) n = max;
  // A shorter table than the count promises ends where the pixels begin.
  if (h.off_bits > h.palette_offset) {
    // For example, a palette at 54 with 4-byte entries and pixels at 62 leaves room for 2 entries,
    // even if the header promises 256.
    const size_t room = (h.off_bits - h.palette_offset) / h.palette_entry;
    if (room >= 1 && room < n) n = static_cast<uint32_t>(room);
  }
  const size_t bytes = static_cast<size_t>(n) * h.palette_entry;
  // Compares by subtraction after the first test, so neither side can wrap.
  if (h.palette_offset > f.size() || f.size() - h.palette_offset < bytes) return Bad("BMP palette truncated");
  pal.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = &f[h.palette_offset + i * h.palette_entry];
    pal[i] = {p[0], p[1], p[2], 0xFF};
  }
  return Status::Ok;
}

int64_t RowFromTop(const Header& h, int64_t stored_row) { return h.top_down ? stored_row : h.height - 1 - stored_row; }

Status DecodeUncompressed(std::span<const uint8_t> f, const Header& h, const std::vector<Color>& pal, Image& out) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
  // bytes.
  const uint64_t stride = ((static_cast<uint64_t>(h.width) * h.bits + 31) / 32) * 4;
  const uint64_t need = stride * static_cast<uint64_t>(h.height);
  // Checked before allocating, so a short file cannot trigger a large allocation.
  if (h.off_bits > f.size() || f.size() - h.off_bits < need) return Bad("BMP pixel data truncated");
  Status s = AllocateImage(h.width, h.height, out);
  if (s != Status::Ok) return s;

  uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  const bool fields = h.compression == kBitfields || h.compression == kAlphaBitfields;
  if (!fields) {
    if (h.bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (!h.have_masks) masks[3] = 0;
  }
  if (h.bits != 32) masks[3] = 0;

  for (int64_t row = 0; row < h.height; ++row) {
    const uint8_t* src = f.data() + h.off_bits + static_cast<size_t>(stride * row);
    const int64_t y = RowFromTop(h, row);
    for (int64_t x = 0; x < h.width; ++x) {
      Color c{0, 0, 0, 0xFF};
      if (h.bits <= 8) {
        const uint32_t per_byte = 8 / h.bits;
        const uint32_t byte = src[x / per_byte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const uint32_t shift = 8 - h.bits * (1 + static_cast<uint32_t>(x % per_byte));
        const uint32_t index = (byte >> shift) & ((1u << h.bits) - 1);
        // The palette can hold fewer entries than the depth can index.
        if (index >= pal.size()) return Bad("BMP palette index out of range");
        c = pal[index];
      } else if (h.bits == 24) {
        const uint8_t* p = src + x * 3;
        c = {p[0], p[1], p[2], 0xFF};
      } else {
        const uint32_t v = h.bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
        c.r = ExpandMasked(v, masks[0]);
        c.g = ExpandMasked(v, masks[1]);
        c.b = ExpandMasked(v, masks[2]);
        // An empty mask expands to 0, which would make the picture fully transparent.
        c.a = masks[3] != 0 ? ExpandMasked(v, masks[3]) : 0xFF;
      }
      Put(out, x, y, c);
    }
  }
  return Status::Ok;
}

// Run-length data: pairs (count, index); an escape 0 is followed by 0 (end of
// line), 1 (end of bitmap), 2 (delta dx, dy) or a literal run of n indices
// padded to a 16-bit boundary. Pixels the stream skips keep palette entry 0.
Status DecodeRle(std::span<const uint8_t> f, const Header& h, const std::vector<Color>& pal, Image& out) {
  if (h.top_down) return Bad("BMP RLE data cannot be top-down");
  if (h.off_bits > f.size()) return Bad("BMP pixel offset past the end");
  if (pal.empty()) return Bad("BMP RLE without a palette");
  Status s = AllocateImage(h.width, h.height, out);
  if (s != Status::Ok) return s;
  for (int64_t y = 0; y < h.height; ++y)
    for (int64_t x = 0; x < h.width; ++x) Put(out, x, y, pal[0]);

  const bool four = h.compression == kRle4;
  size_t pos = h.off_bits;
  int64_t x = 0, row = 0;
  // Indices are checked even for pixels outside the picture, which are then clipped, while x still
  // advances so later positions stay right.
  auto plot = [&](uint32_t index) -> bool {
    if (index >= pal.size()) return false;
    if (x < h.width && row < h.height) Put(out, x, RowFromTop(h, row), pal[index]);
    ++x;
    return true;
  };
  for (;;) {
    // pos never exceeds the file size, so the subtraction cannot wrap. Each pass consumes at least
    // 2 bytes, so a stream without an end marker ends here as BAD_DATA.
    if (f.size() - pos < 2) return Bad("BMP RLE data truncated");
    const uint8_t a = f[pos], b = f[pos + 1];
    pos += 2;
    if (a > 0) {
      for (uint32_t i = 0; i < a; ++i) {
        // RLE4 alternates two indices, high nibble first: count 3 with 0x12 draws 1, 2, 1.
        const uint32_t index = four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b;
        if (!plot(index)) return Bad("BMP palette index out of range");
      }
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++row;
    } else if (b == 1) {  // end of bitmap
      return Status::Ok;
    } else if (b == 2) {  // delta
      if (f.size() - pos < 2) return Bad("BMP RLE data truncated");
      // Offsets are unsigned, so the position only moves right and up the stored rows; it may
      // leave the picture, and plot clips.
      x += f[pos];
      row += f[pos + 1];
      pos += 2;
    } else {  // literal run of b indices
      const size_t bytes = four ? (static_cast<size_t>(b) + 1) / 2 : b;
      // Five RLE4 indices take 3 bytes, padded to 4.
      const size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
      if (f.size() - pos < padded) return Bad("BMP RLE data truncated");
      for (uint32_t i = 0; i < b; ++i) {
        const uint8_t byte = f[pos + (four ? i / 2 : i)];
        const uint32_t index = four ? ((i & 1) ? (byte & 0x0F) : (byte >> 4)) : byte;
        if (!plot(index)) return Bad("BMP palette index out of range");
      }
      pos += padded;
    }
  }
}

}  // namespace

Status DecodeBmp(std::span<const uint8_t> file, Image& out) {
  Header h;
  Status s = ReadHeader(file, h);
  if (s != Status::Ok) return s;
  // Sizes are checked before the palette or the pixels are touched.
  if (h.width < 1 || h.height < 1) return Bad("BMP side below 1");
  // With sides capped, the stride and size products in the decoders stay far from overflow.
  if (h.width > kMaxImageSide || h.height > kMaxImageSide) return Unsupported("BMP side above 16384");
  if (h.off_bits > file.size()) return Bad("BMP pixel offset past the end");
  std::vector<Color> pal;
  if (h.bits <= 8) {
    s = ReadPalette(file, h, pal);
    if (s != Status::Ok) return s;
  }
  // Decoded aside, so a failure halfway leaves the caller's image unchanged.
  Image img;
  s = (h.compression == kRle8 || h.compression == kRle4) ? DecodeRle(file, h, pal, img)
                                                          : DecodeUncompressed(file, h, pal, img);
  if (s != Status::Ok) return s;
  out = std::move(img);
  return Status::Ok;
}

}  // namespace plat
