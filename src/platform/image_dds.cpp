// DirectDraw surfaces: DXT1-5 decoded on the CPU and uncompressed RGB, RGBA,
// luminance and alpha by their masks. Only level 0 is read (a mip chain may
// follow and is ignored); its size comes from width, height and format, never
// from the header's pitch field, which writers fill loosely. Cube maps,
// volumes and DX10 headers are UNSUPPORTED.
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

struct Rgb {
  uint8_t r, g, b;
};

// 565 to 888 by bit replication.
Rgb Expand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
          static_cast<uint8_t>((b << 3) | (b >> 2))};
}

uint8_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  return static_cast<uint8_t>((a * wa + b * wb + (wa + wb) / 2) / (wa + wb));
}

// One 8-byte colour block into 16 BGRA texels (row-major 4x4). The three-colour
// mode with a transparent fourth entry exists only in DXT1.
void ColorBlock(const uint8_t* p, bool dxt1, uint8_t (*texel)[4]) {
  const uint16_t c0 = static_cast<uint16_t>(p[0] | (p[1] << 8)), c1 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  const Rgb e0 = Expand565(c0), e1 = Expand565(c1);
  uint8_t pal[4][4];  // B, G, R, A
  pal[0][0] = e0.b, pal[0][1] = e0.g, pal[0][2] = e0.r, pal[0][3] = 255;
  pal[1][0] = e1.b, pal[1][1] = e1.g, pal[1][2] = e1.r, pal[1][3] = 255;
  if (!dxt1 || c0 > c1) {
    pal[2][0] = Mix(e0.b, e1.b, 2, 1), pal[2][1] = Mix(e0.g, e1.g, 2, 1), pal[2][2] = Mix(e0.r, e1.r, 2, 1);
    pal[3][0] = Mix(e0.b, e1.b, 1, 2), pal[3][1] = Mix(e0.g, e1.g, 1, 2), pal[3][2] = Mix(e0.r, e1.r, 1, 2);
    pal[2][3] = pal[3][3] = 255;
  } else {
    pal[2][0] = Mix(e0.b, e1.b, 1, 1), pal[2][1] = Mix(e0.g, e1.g, 1, 1), pal[2][2] = Mix(e0.r, e1.r, 1, 1);
    pal[2][3] = 255;
    pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
  }
  const uint32_t bits = U32(p + 4);
  for (int i = 0; i < 16; ++i) std::memcpy(texel[i], pal[(bits >> (2 * i)) & 3], 4);
}

// DXT2/3: sixteen explicit 4-bit alphas.
void ExplicitAlpha(const uint8_t* p, uint8_t (*texel)[4]) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = (p[i / 2] >> ((i & 1) * 4)) & 0x0F;
    texel[i][3] = static_cast<uint8_t>(a * 17);
  }
}

// DXT4/5: two endpoints and 3-bit indices.
void InterpolatedAlpha(const uint8_t* p, uint8_t (*texel)[4]) {
  const uint32_t a0 = p[0], a1 = p[1];
  uint8_t pal[8];
  pal[0] = static_cast<uint8_t>(a0);
  pal[1] = static_cast<uint8_t>(a1);
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) pal[1 + i] = Mix(a0, a1, 7 - i, i);
  } else {
    for (uint32_t i = 1; i <= 4; ++i) pal[1 + i] = Mix(a0, a1, 5 - i, i);
    pal[6] = 0;
    pal[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) texel[i][3] = pal[(bits >> (3 * i)) & 7];
}

enum class Dxt { Dxt1, Dxt3, Dxt5 };

void DecodeDxt(const uint8_t* data, Dxt kind, Image& out) {
  const int bw = (out.width + 3) / 4, bh = (out.height + 3) / 4;
  const size_t block = kind == Dxt::Dxt1 ? 8 : 16;
  uint8_t texel[16][4];
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const uint8_t* p = data + (static_cast<size_t>(by) * bw + bx) * block;
      if (kind == Dxt::Dxt1) {
        ColorBlock(p, true, texel);
      } else {
        ColorBlock(p + 8, false, texel);
        if (kind == Dxt::Dxt3) {
          ExplicitAlpha(p, texel);
        } else {
          InterpolatedAlpha(p, texel);
        }
      }
      for (int ty = 0; ty < 4; ++ty) {
        const int y = by * 4 + ty;
        if (y >= out.height) break;
        for (int tx = 0; tx < 4; ++tx) {
          const int x = bx * 4 + tx;
          if (x >= out.width) break;
          std::memcpy(&out.bytes[static_cast<size_t>(y) * out.pitch + static_cast<size_t>(x) * 4], texel[ty * 4 + tx], 4);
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
