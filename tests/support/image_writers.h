#pragma once
// Writers of the image formats the game reads (BMP, DDS, PNG, JPEG), for
// fixtures made by code. Each takes a Picture (row 0 = top) and options that
// pick the variant; the DDS writer exposes its whole header so a test can
// break exactly one field. Plain C++ (no test framework): a fixture asking
// for the impossible (a colour its palette lacks) aborts with a message.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<Rgba> px;  // row-major, row 0 = top
  Picture() = default;
  Picture(int width, int height, Rgba fill = {}) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A deterministic picture where every pixel differs from its neighbours.
// With alpha false every alpha is 255.
Picture PatternPicture(int w, int h, bool alpha);
// A picture made of the palette's colours (index (x + 2y + x*y) mod size).
Picture PalettePicture(int w, int h, const std::vector<Rgba>& palette);
// Uniform blocks of `block` pixels square with varied colours (for lossy codecs).
Picture BlockPicture(int w, int h, int block, bool alpha, bool gray);

using Bytes = std::vector<uint8_t>;
void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);  // empty when missing

// ---- BMP ----
struct BmpOptions {
  enum class Compression { Rgb, Bitfields, Rle8, Rle4 };
  int header_size = 40;                    // 12, 40, 52, 56, 108 or 124
  int bits = 24;                           // 1, 4, 8, 16, 24 or 32
  Compression compression = Compression::Rgb;
  uint32_t masks[4] = {0, 0, 0, 0};        // r, g, b, a: Bitfields (and the header's alpha mask with Rgb)
  bool top_down = false;                   // negative height
  std::vector<Rgba> palette;               // <= 8 bits: every picture colour must be in it
};
Bytes WriteBmp(const Picture& pic, const BmpOptions& o);
// The value an 8-bit channel takes after packing into `mask` and expanding
// back (rounded both ways).
uint8_t MaskRoundTrip(uint8_t v, uint32_t mask);

// ---- DDS ----
struct DdsHeader {
  uint32_t size = 124;
  uint32_t flags = 0x1007;                 // CAPS | HEIGHT | WIDTH | PIXELFORMAT
  uint32_t height = 0, width = 0;
  uint32_t pitch_or_linear_size = 0;       // written as given: decoders must not trust it
  uint32_t depth = 0;
  uint32_t mip_count = 0;
  uint32_t pf_size = 32;
  uint32_t pf_flags = 0;
  char fourcc[4] = {0, 0, 0, 0};
  uint32_t bit_count = 0;
  uint32_t masks[4] = {0, 0, 0, 0};        // r, g, b, a
  uint32_t caps = 0x1000;                  // TEXTURE
  uint32_t caps2 = 0;
};
Bytes DdsFile(const DdsHeader& h, const Bytes& data);
// An uncompressed format by its masks; `pf_flags` as in the header.
struct DdsMaskFormat {
  uint32_t bits;
  uint32_t pf_flags;
  uint32_t r, g, b, a;
};
// The common 32-bit format: A8R8G8B8 (RGB | ALPHAPIXELS).
inline constexpr DdsMaskFormat kDdsA8R8G8B8{32, 0x41, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
// Level 0 packed by the masks (luminance from r, a from a), then `mips`
// further levels of junk bytes that a decoder must ignore.
Bytes WriteDdsMasked(const Picture& pic, const DdsMaskFormat& f, int mips = 0);
// Explicit blocks for DXT1..5 ("DXT1" etc.), with `mips` junk levels after level 0.
Bytes WriteDdsBlocks(int w, int h, const char* fourcc, const Bytes& blocks, int mips = 0);
// One DXT1/colour block: endpoints (565) and 2-bit indices, texel 0 first.
void PutColorBlock(Bytes& out, uint16_t c0, uint16_t c1, const uint8_t (&idx)[16]);
// One DXT5 alpha block: endpoints and 3-bit indices.
void PutAlphaBlock5(Bytes& out, uint8_t a0, uint8_t a1, const uint8_t (&idx)[16]);
// One DXT3 alpha block: sixteen 4-bit alphas.
void PutAlphaBlock3(Bytes& out, const uint8_t (&alpha4)[16]);

// ---- PNG (on zlib) ----
struct PngOptions {
  int color_type = 6;                      // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  int bit_depth = 8;                       // 8 or 16 (16: samples v × 257)
  bool adam7 = false;
  std::vector<Rgba> palette;               // color type 3; alpha below 255 goes into tRNS
};
Bytes WritePng(const Picture& pic, const PngOptions& o);

// ---- JPEG (libjpeg's compressor) ----
struct JpegOptions {
  int quality = 100;
  bool gray = false;
  bool progressive = false;
  bool cmyk = false;  // four components from r, g, b, a
};
// 4:4:4 sampling; gray takes the red channel.
Bytes WriteJpeg(const Picture& pic, const JpegOptions& o);

}  // namespace testsupport
