#pragma once
// Decoded pictures and texture files, in place of D3DX texture loading. The
// format is sniffed from the first bytes, never from the name: "BM" BMP,
// "DDS " DDS, the PNG signature, FF D8 FF JPEG; anything else is UNSUPPORTED.
// Every count and offset is checked against the file size: a truncated or
// malformed file is BAD_DATA, never a read past the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gpu.h"
#include "platform/status.h"

namespace plat {

class FileSystem;

struct Image {
  int width = 0, height = 0, pitch = 0;        // pixels; pitch in bytes (4 × width for A8R8G8B8)
  PixelFormat format = PixelFormat::A8R8G8B8;  // decoders always give A8R8G8B8: bytes B,G,R,A, row 0 = top
  std::vector<uint8_t> bytes;
};

constexpr int kMaxImageSide = 16384;

// By content. BAD_DATA for a broken file, UNSUPPORTED for an unknown format
// or a feature no data uses (TGA, DX10 headers, cube maps, CMYK JPEG).
Status DecodeImage(std::span<const uint8_t> file, Image& out);
// NOT_FOUND (or FAILED) as the file system says, then DecodeImage.
Status LoadImageFile(FileSystem& fs, std::string_view path, Image& out);
// Decodes the file and creates a texture of its size from it; `out` is
// changed only on success.
Status LoadTextureFile(Gpu& gpu, FileSystem& fs, std::string_view path, TextureId& out);

// The decoders behind DecodeImage, for a file whose magic has been checked.
Status DecodeBmp(std::span<const uint8_t> file, Image& out);
Status DecodeDds(std::span<const uint8_t> file, Image& out);
Status DecodePng(std::span<const uint8_t> file, Image& out);
Status DecodeJpeg(std::span<const uint8_t> file, Image& out);

// Shared by the decoders: refuses sides outside 1..kMaxImageSide (BAD_DATA
// for a side below 1, UNSUPPORTED above) before anything is allocated, then
// makes `out` a zeroed A8R8G8B8 image of that size.
Status AllocateImage(int64_t width, int64_t height, Image& out);

// Expands the bits of `mask` in `value` to 0..255 (rounded, so 5 and 6 bits
// match bit replication); 0 for an empty mask.
uint8_t ExpandMasked(uint32_t value, uint32_t mask);

}  // namespace plat
