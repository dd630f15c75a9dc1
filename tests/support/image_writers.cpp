/*
 * Draws small test pictures and encodes them as BMP, DDS, PNG or JPEG in memory. The BMP and DDS
 * layouts and the PNG chunks are put together byte by byte, with zlib supplying deflate and the
 * CRC, while libjpeg writes the JPEG. Pack turns an 8-bit channel into masked bits and Expand
 * turns it back, so MaskRoundTrip gives the value to expect after a low-depth format. The writers
 * return Bytes; WriteBytes and ReadBytes are the link to the disk.
 */
#include "support/image_writers.h"

#include <jpeglib.h>
#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32BE(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Scales 0..255 to the range of the mask, rounding to nearest, and shifts it into place. The mask
// must be one unbroken run of bits; a zero mask gives 0. The product is 64-bit because a wide mask
// would overflow 32.
uint32_t Pack(uint8_t v, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t max = static_cast<uint64_t>(mask) >> shift;
  return static_cast<uint32_t>(((v * max + 127) / 255) << shift) & mask;
}

// The inverse of Pack, also rounding to nearest, so that full scale maps back to 255 whatever the
// width of the mask.
uint8_t Expand(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t max = static_cast<uint64_t>(mask) >> shift;
  return static_cast<uint8_t>((((value & mask) >> shift) * 255 + max / 2) / max);
}

// The first match wins, so a colour listed twice gets the lower index.
int IndexOf(const std::vector<Rgba>& palette, const Rgba& c) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return static_cast<int>(i);
  // A fixture that asks for a colour its palette lacks is a bug in the test.
  std::fprintf(stderr, "image_writers: picture colour missing from the palette\n");
  std::abort();
}

// Run-length rows, bottom-up: runs of equal indices, literal runs for
// stretches of 3 or more differing ones, an end-of-line after each row and an
// end-of-bitmap at the end.
Bytes EncodeRle(const std::vector<std::vector<uint8_t>>& rows_bottom_up, bool four) {
  Bytes out;
  for (const auto& row : rows_bottom_up) {
    size_t x = 0;
    while (x < row.size()) {
      size_t run = 1;
      // The count has to fit in one byte, and this limit serves both equal runs and literal ones.
      const size_t max = four ? 254 : 255;
      // A run in RLE4 alternates two indices; only equal indices are used here.
      while (x + run < row.size() && row[x + run] == row[x] && run < max) ++run;
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>(run));
        // RLE4 paints the two nibbles in turn, so index 5 is stored as 0x55 to repeat one colour.
        out.push_back(four ? static_cast<uint8_t>((row[x] << 4) | row[x]) : row[x]);
        x += run;
        continue;
      }
      // Grows the literal until the next pixel starts an equal pair. The 8-bit row 1 2 3 4 4 gives
      // 00 03 01 02 03 00 for the literal with its padding, then 02 04 for the run and 00 00 for
      // the end of the line.
      size_t lit = 1;
      while (x + lit < row.size() && lit < max && (x + lit + 1 >= row.size() || row[x + lit] != row[x + lit + 1]))
        ++lit;
      // After a zero byte the values 0, 1 and 2 are escape codes, so a literal of one or two
      // pixels can't be written. One pixel goes out as a run of length 1 and the loop looks again.
      if (lit < 3) {
        out.push_back(1);
        out.push_back(four ? static_cast<uint8_t>(row[x] << 4) : row[x]);
        x += 1;
        continue;
      }
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(lit));
      Bytes data;
      for (size_t i = 0; i < lit; ++i) {
        if (four) {
          // The left pixel of each pair takes the high nibble. With an odd count the last low
          // nibble stays 0.
          if (i % 2 == 0) data.push_back(static_cast<uint8_t>(row[x + i] << 4));
          else data.back() |= row[x + i];
        } else {
          data.push_back(row[x + i]);
        }
      }
      // Literal data must end on a 16-bit boundary. Five RLE4 pixels take 3 bytes and get one of
      // padding.
      if (data.size() % 2) data.push_back(0);
      out.insert(out.end(), data.begin(), data.end());
      x += lit;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

uint32_t Crc(const Bytes& type_and_data) {
  return static_cast<uint32_t>(crc32(0L, type_and_data.data(), static_cast<uInt>(type_and_data.size())));
}

// The length counts the data alone, while the CRC covers the type and the data. An empty chunk
// such as IEND therefore has length 0 and a CRC over its four type letters.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Put32BE(png, static_cast<uint32_t>(data.size()));
  Bytes td(type, type + 4);
  td.insert(td.end(), data.begin(), data.end());
  png.insert(png.end(), td.begin(), td.end());
  Put32BE(png, Crc(td));
}

}  // namespace

// The sums wrap modulo 256 in the cast: red at x 10, y 0 is 375, stored as 119. Without alpha the
// pixels are opaque.
Picture PatternPicture(int w, int h, bool alpha) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.at(x, y) = {static_cast<uint8_t>(x * 37 + y * 11 + 5), static_cast<uint8_t>(x * 13 + y * 71 + 90),
                    static_cast<uint8_t>((x ^ y) * 29 + 200),
                    static_cast<uint8_t>(alpha ? (x * 53 + y * 17 + 3) : 255)};
  return p;
}

// The palette must not be empty, as its size is the divisor. With four colours the pixel at x 3, y
// 2 has 3 + 4 + 6 = 13 and takes entry 1.
Picture PalettePicture(int w, int h, const std::vector<Rgba>& palette) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = palette[static_cast<size_t>(x + 2 * y + x * y) % palette.size()];
  return p;
}

// Fills squares of `block` pixels with one colour, and block must not be 0. The remainders keep
// the channels from wrapping: red stays within 40 to 219, and a varying alpha within 30 to 249.
// Gray copies red to the other two channels.
Picture BlockPicture(int w, int h, int block, bool alpha, bool gray) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int bx = x / block, by = y / block;
      Rgba c{static_cast<uint8_t>(40 + (bx * 97 + by * 31) % 180), static_cast<uint8_t>(30 + (bx * 57 + by * 113) % 200),
             static_cast<uint8_t>(20 + (bx * 151 + by * 7) % 210),
             static_cast<uint8_t>(alpha ? 30 + (bx * 71 + by * 43) % 220 : 255)};
      if (gray) c.g = c.b = c.r;
      p.at(x, y) = c;
    }
  return p;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives the same empty result as an empty file.
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For mask 0x7C00 the top value is 31: 128 packs to 16 (stored as 0x4000) and expands to 132.
uint8_t MaskRoundTrip(uint8_t v, uint32_t mask) { return Expand(Pack(v, mask), mask); }

// ---- BMP -------------------------------------------------------------------

Bytes WriteBmp(const Picture& pic, const BmpOptions& o) {
  using C = BmpOptions::Compression;
  const bool rle = o.compression == C::Rle8 || o.compression == C::Rle4;
  const bool palette = o.bits <= 8;
  // Rows are padded to a multiple of 4 bytes. Five 24-bit pixels need 15 bytes and get 16.
  const uint32_t stride = ((static_cast<uint32_t>(pic.w) * o.bits + 31) / 32) * 4;

  // Pixel data, bottom-up unless top_down.
  Bytes pixels;
  std::vector<std::vector<uint8_t>> index_rows;
  for (int r = 0; r < pic.h; ++r) {
    const int y = o.top_down ? r : pic.h - 1 - r;
    Bytes row(stride, 0);
    std::vector<uint8_t> indices;
    for (int x = 0; x < pic.w; ++x) {
      const Rgba& c = pic.at(x, y);
      if (palette) {
        const uint32_t i = static_cast<uint32_t>(IndexOf(o.palette, c));
        indices.push_back(static_cast<uint8_t>(i));
        const uint32_t per = 8 / o.bits;
        // The leftmost pixel takes the highest bits. At 4 bits per pixel the shifts are 4 and 0,
        // at 1 bit they run from 7 down to 0.
        row[x / per] |= static_cast<uint8_t>(i << (8 - o.bits * (1 + x % per)));
      } else if (o.bits == 24) {
        // BMP stores blue first.
        row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
      } else {
        uint32_t m[4] = {o.masks[0], o.masks[1], o.masks[2], o.masks[3]};
        // Uncompressed files carry no masks, so the layouts fixed by the format replace the
        // caller's: 5-5-5 for 16 bits and 8-8-8 for 32. At 32 bits m[3] keeps the caller's alpha
        // mask, so the fourth byte can still be filled.
        if (o.compression == C::Rgb) {
          if (o.bits == 16) m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x1F, m[3] = 0;
          else m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
        }
        const uint32_t v = Pack(c.r, m[0]) | Pack(c.g, m[1]) | Pack(c.b, m[2]) | Pack(c.a, m[3]);
        for (int i = 0; i < o.bits / 8; ++i) row[x * (o.bits / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
    pixels.insert(pixels.end(), row.begin(), row.end());
    index_rows.push_back(indices);
  }
  // The packed rows are dropped for RLE, which is encoded from the unpacked indices.
  if (rle) pixels = EncodeRle(index_rows, o.compression == C::Rle4);

  // A core header has no colour count: its table always holds 2^bits entries.
  std::vector<Rgba> table = o.palette;
  if (palette && o.header_size == 12) table.resize(static_cast<size_t>(1) << o.bits);
  // A 40-byte header has no mask fields, so three masks follow it as 12 extra bytes. Longer
  // headers hold them inside.
  const bool masks_after = o.compression == C::Bitfields && o.header_size == 40;
  const uint32_t pal_bytes = palette ? static_cast<uint32_t>(table.size()) * (o.header_size == 12 ? 3 : 4) : 0;
  // The pixels start after the file header, info header, masks and palette: 14 + 40 + 256 * 4 =
  // 1078 for 256 colours behind a 40-byte header.
  const uint32_t off = 14 + o.header_size + (masks_after ? 12 : 0) + pal_bytes;

  Bytes b = {'B', 'M'};
  Put32(b, off + static_cast<uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, off);
  Put32(b, static_cast<uint32_t>(o.header_size));
  if (o.header_size == 12) {
    Put16(b, static_cast<uint32_t>(pic.w));
    Put16(b, static_cast<uint32_t>(pic.h));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(o.bits));
  } else {
    Put32(b, static_cast<uint32_t>(pic.w));
    // A negative height tells the reader that the top row comes first.
    Put32(b, static_cast<uint32_t>(o.top_down ? -pic.h : pic.h));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(o.bits));
    const uint32_t comp = o.compression == C::Rgb ? 0 : o.compression == C::Rle8 ? 1 : o.compression == C::Rle4 ? 2 : 3;
    Put32(b, comp);
    Put32(b, static_cast<uint32_t>(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, palette ? static_cast<uint32_t>(o.palette.size()) : 0);
    Put32(b, 0);
    // The masks come directly after the first 40 header bytes, and alpha is present only from 56
    // bytes on. The padding below then fills a longer header up to its declared size, which the
    // pixel offset relies on.
    if (o.header_size >= 52) {
      for (int i = 0; i < 3; ++i) Put32(b, o.masks[i]);
      if (o.header_size >= 56) Put32(b, o.masks[3]);
      while (b.size() < 14u + o.header_size) b.push_back(0);  // colour space fields: zero
    }
  }
  if (masks_after)
    for (int i = 0; i < 3; ++i) Put32(b, o.masks[i]);
  for (const Rgba& c : palette ? table : std::vector<Rgba>{}) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    // Palette entries have a fourth, reserved byte except behind the 12-byte header, in step with
    // pal_bytes above.
    if (o.header_size != 12) b.push_back(0);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// ---- DDS -------------------------------------------------------------------

Bytes DdsFile(const DdsHeader& h, const Bytes& data) {
  // The header after the magic comes to 124 bytes, so data starts at byte 128. Fields are written
  // just as given, without checking them against each other or the data, which lets a test
  // describe an inconsistent file.
  Bytes b = {'D', 'D', 'S', ' '};
  Put32(b, h.size);
  Put32(b, h.flags);
  // Height comes before width in this format.
  Put32(b, h.height);
  Put32(b, h.width);
  Put32(b, h.pitch_or_linear_size);
  Put32(b, h.depth);
  Put32(b, h.mip_count);
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  Put32(b, h.pf_size);
  Put32(b, h.pf_flags);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(h.fourcc[i]));
  Put32(b, h.bit_count);
  for (int i = 0; i < 4; ++i) Put32(b, h.masks[i]);
  Put32(b, h.caps);
  Put32(b, h.caps2);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes WriteDdsMasked(const Picture& pic, const DdsMaskFormat& f, int mips) {
  DdsHeader h;
  h.width = static_cast<uint32_t>(pic.w);
  h.height = static_cast<uint32_t>(pic.h);
  h.pf_flags = f.pf_flags;
  h.bit_count = f.bits;
  h.masks[0] = f.r, h.masks[1] = f.g, h.masks[2] = f.b, h.masks[3] = f.a;
  // A loose pitch, as some writers leave it: a block-row size.
  h.pitch_or_linear_size = static_cast<uint32_t>(pic.w) * 16;
  // The count includes the top level, so two extra mips are stored as 3.
  h.mip_count = static_cast<uint32_t>(mips + 1);
  if (mips) h.flags |= 0x20000;
  // The same number has another meaning here than in h.flags above: among the pixel format flags
  // it marks luminance. Such pixels take their brightness from red, and the green and blue masks
  // are not used.
  const bool lum = (f.pf_flags & 0x20000) != 0;
  Bytes data;
  for (const Rgba& c : pic.px) {
    const uint32_t v = lum ? Pack(c.r, f.r) | Pack(c.a, f.a)
                           : Pack(c.r, f.r) | Pack(c.g, f.g) | Pack(c.b, f.b) | Pack(c.a, f.a);
    for (uint32_t i = 0; i < f.bits / 8; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  int w = pic.w, hh = pic.h;
  for (int m = 0; m < mips; ++m) {
    w = w > 1 ? w / 2 : 1;
    hh = hh > 1 ? hh / 2 : 1;
    // The lower levels have the right size but hold filler, not a reduced picture. They can't
    // serve to check mip contents.
    for (int i = 0; i < w * hh * static_cast<int>(f.bits / 8); ++i) data.push_back(static_cast<uint8_t>(0xA5 ^ i));
  }
  return DdsFile(h, data);
}

Bytes WriteDdsBlocks(int w, int h, const char* fourcc, const Bytes& blocks, int mips) {
  DdsHeader hd;
  hd.width = static_cast<uint32_t>(w);
  hd.height = static_cast<uint32_t>(h);
  hd.pf_flags = 0x4;
  // Copies the four letters without a terminator. The strcmp below does need one, so fourcc must
  // be a proper string.
  std::memcpy(hd.fourcc, fourcc, 4);
  hd.flags |= 0x80000;
  hd.pitch_or_linear_size = static_cast<uint32_t>(blocks.size());
  hd.mip_count = static_cast<uint32_t>(mips + 1);
  // A 4x4 block takes 8 bytes in DXT1 and 16 in the other formats written here.
  const size_t block = std::strcmp(fourcc, "DXT1") == 0 ? 8 : 16;
  Bytes data = blocks;
  int mw = w, mh = h;
  for (int m = 0; m < mips; ++m) {
    mw = mw > 1 ? mw / 2 : 1;
    mh = mh > 1 ? mh / 2 : 1;
    // Partial blocks count as whole ones. A 10x6 image has a first mip of 5x3, which is 2 * 1
    // blocks.
    const size_t n = static_cast<size_t>((mw + 3) / 4) * ((mh + 3) / 4) * block;
    for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(0x5A ^ i));
  }
  return DdsFile(hd, data);
}

// Pixel 0 goes into the lowest two bits. The endpoints are written in the order given, which
// matters in DXT1: c0 greater than c1 selects four colours, otherwise three and transparent black.
void PutColorBlock(Bytes& out, uint16_t c0, uint16_t c1, const uint8_t (&idx)[16]) {
  Put16(out, c0);
  Put16(out, c1);
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(idx[i] & 3) << (2 * i);
  Put32(out, bits);
}

void PutAlphaBlock5(Bytes& out, uint8_t a0, uint8_t a1, const uint8_t (&idx)[16]) {
  out.push_back(a0);
  out.push_back(a1);
  // Sixteen 3-bit indices make 48 bits, written as 6 bytes. They are gathered in one 64-bit value
  // because some straddle a byte boundary, as index 5 does in bits 15 to 17.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(idx[i] & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Two pixels share a byte, the first in the low nibble, so the block takes 8 bytes.
void PutAlphaBlock3(Bytes& out, const uint8_t (&alpha4)[16]) {
  for (int i = 0; i < 16; i += 2) out.push_back(static_cast<uint8_t>((alpha4[i] & 15) | ((alpha4[i + 1] & 15) << 4)));
}

// ---- PNG -------------------------------------------------------------------

Bytes WritePng(const Picture& pic, const PngOptions& o) {
  auto sample = [&](Bytes& row, uint8_t v) {
    if (o.bit_depth == 16) {
      row.push_back(v);  // v × 257: high and low byte equal
      row.push_back(v);
    } else {
      row.push_back(v);
    }
  };
  auto pixel = [&](Bytes& row, const Rgba& c) {
    switch (o.color_type) {
      case 0: sample(row, c.r); break;
      case 2: sample(row, c.r), sample(row, c.g), sample(row, c.b); break;
      // An index takes a whole byte whatever bit_depth says, so palette pictures need a depth of 8
      // to agree with the IHDR chunk.
      case 3: row.push_back(static_cast<uint8_t>(IndexOf(o.palette, c))); break;
      case 4: sample(row, c.r), sample(row, c.a); break;
      default: sample(row, c.r), sample(row, c.g), sample(row, c.b), sample(row, c.a); break;
    }
  };

  // Scanlines with filter type 0, either all rows or the seven Adam7 passes.
  Bytes raw;
  if (!o.adam7) {
    for (int y = 0; y < pic.h; ++y) {
      raw.push_back(0);
      for (int x = 0; x < pic.w; ++x) pixel(raw, pic.at(x, y));
    }
  } else {
    // Start and step of each pass. In a 5x5 picture the first pass holds pixel (0,0), the second
    // (4,0), and the third (0,4) and (4,4). In a 1x1 picture only the first pass has a pixel.
    static const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      if (kX0[p] >= pic.w || kY0[p] >= pic.h) continue;  // an empty pass has no scanlines
      for (int y = kY0[p]; y < pic.h; y += kDy[p]) {
        raw.push_back(0);
        for (int x = kX0[p]; x < pic.w; x += kDx[p]) pixel(raw, pic.at(x, y));
      }
    }
  }
  // zlen goes in as the room available, the worst case for this input, and comes back as the bytes
  // written. The buffer is cut to that size afterwards, or trailing zeros would end up in the IDAT
  // data.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(zlen);
  if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    std::fprintf(stderr, "image_writers: compress2 failed\n");
    std::abort();
  }
  z.resize(zlen);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32BE(ihdr, static_cast<uint32_t>(pic.w));
  Put32BE(ihdr, static_cast<uint32_t>(pic.h));
  ihdr.push_back(static_cast<uint8_t>(o.bit_depth));
  ihdr.push_back(static_cast<uint8_t>(o.color_type));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(o.adam7 ? 1 : 0);
  Chunk(png, "IHDR", ihdr);
  if (o.color_type == 3) {
    Bytes plte, trns;
    bool any_alpha = false;
    for (const Rgba& c : o.palette) {
      plte.push_back(c.r), plte.push_back(c.g), plte.push_back(c.b);
      trns.push_back(c.a);
      any_alpha = any_alpha || c.a != 255;
    }
    Chunk(png, "PLTE", plte);
    // tRNS has to follow PLTE and precede the image data. It is left out when the palette is fully
    // opaque.
    if (any_alpha) Chunk(png, "tRNS", trns);
  }
  // Split the data over two IDAT chunks, as streaming writers do.
  const size_t half = z.size() / 2;
  Chunk(png, "IDAT", Bytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(half)));
  Chunk(png, "IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(half), z.end()));
  Chunk(png, "IEND", {});
  return png;
}

// ---- JPEG ------------------------------------------------------------------

Bytes WriteJpeg(const Picture& pic, const JpegOptions& o) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a libjpeg error, so no error path is needed below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(pic.w);
  cinfo.image_height = static_cast<JDIMENSION>(pic.h);
  cinfo.input_components = o.gray ? 1 : o.cmyk ? 4 : 3;
  cinfo.in_color_space = o.gray ? JCS_GRAYSCALE : o.cmyk ? JCS_CMYK : JCS_RGB;
  // Must come after the input colour space is set, as the defaults are derived from it, and before
  // the quality, sampling and scan settings, which it would overwrite.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  for (int i = 0; i < cinfo.num_components; ++i) {
    // Sampling of 1x1 for each component keeps chroma at full resolution, so colours don't bleed
    // between neighbouring pixels through subsampling.
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  if (o.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row;
  while (cinfo.next_scanline < cinfo.image_height) {
    row.clear();
    for (int x = 0; x < pic.w; ++x) {
      const Rgba& c = pic.at(x, static_cast<int>(cinfo.next_scanline));
      // The samples per pixel must match input_components: 1 for gray, 3 for RGB, 4 for CMYK. For
      // CMYK the r, g, b and a fields are passed on as C, M, Y and K without conversion.
      row.push_back(c.r);
      if (!o.gray) row.push_back(c.g), row.push_back(c.b);
      if (o.cmyk) row.push_back(c.a);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // mem and size are final only after jpeg_finish_compress. The library allocated the buffer with
  // malloc and leaves it to the caller, hence the copy and then the free.
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

}  // namespace testsupport
