// DirectDraw surfaces: DXT1-5 decoded on the CPU and uncompressed RGB, RGBA,
// luminance and alpha by their masks. Only level 0 is read (a mip chain may
// follow and is ignored); its size comes from width, height and format, never
// from the header's pitch field, which writers fill loosely. Cube maps,
// volumes and DX10 headers are UNSUPPORTED.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/image.h"
#include "platform/last_error.h"

namespace plat {

namespace {

constexpr size_t kHeaderEnd = 128;  // magic + 124-byte header
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

Status Bad(const char* why) {
  SetLastErrorText(why);
  return Status::BadData;
}
Status Unsupported(const char* why) {
  SetLastErrorText(why);
  return Status::Unsupported;
}

// Texels are packed as uint32 B | G << 8 | R << 16 | A << 24, which is the
// image's B, G, R, A byte order on a little-endian machine.
constexpr uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }

// 565 to 888 by bit replication.
void Expand565(uint16_t c, uint32_t& r, uint32_t& g, uint32_t& b) {
  r = (c >> 11) & 31;
  g = (c >> 5) & 63;
  b = c & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
}

// (2a + b) / 3 and friends, rounded.
constexpr uint32_t Third(uint32_t a, uint32_t b) { return (2 * a + b + 1) / 3; }
constexpr uint32_t Half(uint32_t a, uint32_t b) { return (a + b + 1) / 2; }

// The four colours of an 8-byte colour block. The three-colour mode with a
// transparent fourth entry exists only in DXT1.
void ColorTable(const uint8_t* p, bool dxt1, uint32_t (&t)[4]) {
  const uint16_t c0 = static_cast<uint16_t>(p[0] | (p[1] << 8)), c1 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  uint32_t r0, g0, b0, r1, g1, b1;
  Expand565(c0, r0, g0, b0);
  Expand565(c1, r1, g1, b1);
  t[0] = Pack(b0, g0, r0, 255);
  t[1] = Pack(b1, g1, r1, 255);
  if (!dxt1 || c0 > c1) {
    t[2] = Pack(Third(b0, b1), Third(g0, g1), Third(r0, r1), 255);
    t[3] = Pack(Third(b1, b0), Third(g1, g0), Third(r1, r0), 255);
  } else {
    t[2] = Pack(Half(b0, b1), Half(g0, g1), Half(r0, r1), 255);
    t[3] = 0;
  }
}

// The alpha table of a DXT4/5 block, shifted into the texel's top byte:
// two endpoints and six or four interpolated values (then 0 and 255).
void AlphaTable(const uint8_t* p, uint32_t (&t)[8]) {
  const uint32_t a0 = p[0], a1 = p[1];
  t[0] = a0 << 24;
  t[1] = a1 << 24;
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) t[1 + i] = (((7 - i) * a0 + i * a1 + 3) / 7) << 24;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) t[1 + i] = (((5 - i) * a0 + i * a1 + 2) / 5) << 24;
    t[6] = 0;
    t[7] = 255u << 24;
  }
}

enum class Dxt { Dxt1, Dxt3, Dxt5 };

// Sixteen texels of one block, row-major.
void DecodeBlock(const uint8_t* p, Dxt kind, uint32_t (&texel)[16]) {
  uint32_t colors[4];
  const uint8_t* colour = kind == Dxt::Dxt1 ? p : p + 8;
  ColorTable(colour, kind == Dxt::Dxt1, colors);
  const uint32_t cbits = U32(colour + 4);
  if (kind == Dxt::Dxt1) {
    for (int i = 0; i < 16; ++i) texel[i] = colors[(cbits >> (2 * i)) & 3];
    return;
  }
  for (uint32_t& c : colors) c &= 0x00FFFFFFu;
  if (kind == Dxt::Dxt3) {
    // DXT2/3: sixteen explicit 4-bit alphas.
    uint64_t abits = 0;
    for (int i = 0; i < 8; ++i) abits |= static_cast<uint64_t>(p[i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
      texel[i] = colors[(cbits >> (2 * i)) & 3] | (static_cast<uint32_t>((abits >> (4 * i)) & 0x0F) * 17u << 24);
    return;
  }
  // DXT4/5: interpolated alpha with 3-bit indices.
  uint32_t alphas[8];
  AlphaTable(p, alphas);
  uint64_t abits = 0;
  for (int i = 0; i < 6; ++i) abits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texel[i] = colors[(cbits >> (2 * i)) & 3] | alphas[(abits >> (3 * i)) & 7];
}

void DecodeDxt(const uint8_t* data, Dxt kind, Image& out) {
  const int bw = (out.width + 3) / 4, bh = (out.height + 3) / 4;
  const size_t block = kind == Dxt::Dxt1 ? 8 : 16;
  uint32_t texel[16];
  for (int by = 0; by < bh; ++by) {
    const int rows = std::min(4, out.height - by * 4);
    for (int bx = 0; bx < bw; ++bx) {
      DecodeBlock(data + (static_cast<size_t>(by) * bw + bx) * block, kind, texel);
      // Blocks past the right or bottom edge are cropped.
      const int cols = std::min(4, out.width - bx * 4);
      for (int ty = 0; ty < rows; ++ty) {
        uint8_t* dst = &out.bytes[static_cast<size_t>(by * 4 + ty) * out.pitch + static_cast<size_t>(bx) * 16];
        if constexpr (std::endian::native == std::endian::little) {
          if (cols == 4) {
            std::memcpy(dst, &texel[ty * 4], 16);
          } else {
            std::memcpy(dst, &texel[ty * 4], static_cast<size_t>(cols) * 4);
          }
        } else {
          for (int tx = 0; tx < cols; ++tx) {
            const uint32_t v = texel[ty * 4 + tx];
            dst[tx * 4 + 0] = static_cast<uint8_t>(v);
            dst[tx * 4 + 1] = static_cast<uint8_t>(v >> 8);
            dst[tx * 4 + 2] = static_cast<uint8_t>(v >> 16);
            dst[tx * 4 + 3] = static_cast<uint8_t>(v >> 24);
          }
        }
      }
    }
  }
}

struct MaskFormat {
  uint32_t bits;
  uint32_t r, g, b, a;
  bool luminance;  // r holds the luminance mask
  bool alpha;      // a holds a valid alpha mask
};

void DecodeMasked(const uint8_t* data, const MaskFormat& m, Image& out) {
  const size_t bpp = m.bits / 8;
  const size_t row_bytes = bpp * static_cast<size_t>(out.width);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* src = data + row_bytes * static_cast<size_t>(y);
    uint8_t* dst = &out.bytes[static_cast<size_t>(y) * out.pitch];
    for (int x = 0; x < out.width; ++x, src += bpp, dst += 4) {
      uint32_t v = 0;
      for (size_t i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(src[i]) << (8 * i);
      if (m.luminance) {
        const uint8_t l = ExpandMasked(v, m.r);
        dst[0] = dst[1] = dst[2] = l;
      } else {
        dst[0] = ExpandMasked(v, m.b);
        dst[1] = ExpandMasked(v, m.g);
        dst[2] = ExpandMasked(v, m.r);
      }
      dst[3] = m.alpha ? ExpandMasked(v, m.a) : 0xFF;
    }
  }
}

}  // namespace

Status DecodeDds(std::span<const uint8_t> f, Image& out) {
  if (f.size() < kHeaderEnd) return Bad("DDS header truncated");
  const uint8_t* h = f.data() + 4;  // the header, after the magic
  if (U32(h) != 124) return Bad("DDS header size is not 124");
  if (U32(h + 72) != 32) return Bad("DDS pixel format size is not 32");
  const uint32_t flags = U32(h + 4);
  const int64_t height = U32(h + 8), width = U32(h + 12);
  const uint32_t depth = U32(h + 20);
  const uint32_t pf_flags = U32(h + 76), fourcc = U32(h + 80), bit_count = U32(h + 84);
  const uint32_t mr = U32(h + 88), mg = U32(h + 92), mb = U32(h + 96), ma = U32(h + 100);
  const uint32_t caps2 = U32(h + 108);
  if (caps2 & kCaps2Cube) return Unsupported("DDS cube maps are not supported");
  if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && depth > 1)) return Unsupported("DDS volumes are not supported");
  if (width < 1 || height < 1) return Bad("DDS side below 1");
  if (width > kMaxImageSide || height > kMaxImageSide) return Unsupported("DDS side above 16384");

  const size_t available = f.size() - kHeaderEnd;
  const uint8_t* data = f.data() + kHeaderEnd;
  Image img;
  if (pf_flags & kPfFourCC) {
    Dxt kind;
    size_t block;
    if (fourcc == FourCC("DXT1")) {
      kind = Dxt::Dxt1, block = 8;
    } else if (fourcc == FourCC("DXT2") || fourcc == FourCC("DXT3")) {
      kind = Dxt::Dxt3, block = 16;
    } else if (fourcc == FourCC("DXT4") || fourcc == FourCC("DXT5")) {
      kind = Dxt::Dxt5, block = 16;
    } else {
      return Unsupported("DDS FourCC not supported");
    }
    const size_t need = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) * block;
    if (available < need) return Bad("DDS pixel data truncated");
    Status s = AllocateImage(width, height, img);
    if (s != Status::Ok) return s;
    DecodeDxt(data, kind, img);
  } else {
    MaskFormat m{bit_count, mr, mg, mb, ma, false, false};
    if (pf_flags & kPfLuminance) {
      m.luminance = true;
    } else if (!(pf_flags & (kPfRgb | kPfAlpha))) {
      return Unsupported("DDS pixel format not supported");
    }
    if (!(pf_flags & kPfRgb) && !(pf_flags & kPfLuminance)) m.r = m.g = m.b = 0;  // alpha only
    m.alpha = (pf_flags & (kPfAlphaPixels | kPfAlpha)) != 0 && ma != 0;
    if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
      return Unsupported("DDS bit count not supported");
    const size_t need = static_cast<size_t>(bit_count / 8) * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (available < need) return Bad("DDS pixel data truncated");
    Status s = AllocateImage(width, height, img);
    if (s != Status::Ok) return s;
    DecodeMasked(data, m, img);
  }
  out = std::move(img);
  return Status::Ok;
}

}  // namespace plat
