// Sniffing, the helpers the decoders share, and texture files.
#include <bit>
#include <cstring>

#include "platform/files.h"
#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/last_error.h"

namespace plat {

namespace {

bool StartsWith(std::span<const uint8_t> file, const char* magic, size_t n) {
  return file.size() >= n && std::memcmp(file.data(), magic, n) == 0;
}

}  // namespace

// The sides arrive as 64-bit values and are range-checked before the narrowing to int, so a huge
// header value cannot wrap into a plausible one. On failure `out` is left untouched; on success
// every byte is zero.
Status AllocateImage(int64_t width, int64_t height, Image& out) {
  if (width < 1 || height < 1) {
    SetLastErrorText("image side below 1");
    return Status::BadData;
  }
  if (width > kMaxImageSide || height > kMaxImageSide) {
    SetLastErrorText("image side above 16384");
    return Status::Unsupported;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pitch = out.width * 4;
  out.format = PixelFormat::A8R8G8B8;
  out.bytes.assign(static_cast<size_t>(out.pitch) * static_cast<size_t>(out.height), 0);
  return Status::Ok;
}

// Scales the masked bits to 0..255, rounded to nearest. Mask 0xF800 gives shift 11 and max 31, so
// value 0x8000 yields v = 16 and (16 * 255 + 15) / 31 = 132. A zero mask has to leave early, or
// max would be 0 and the division fail; 64 bits keep v * 255 from overflowing with a full 32-bit
// mask.
uint8_t ExpandMasked(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint64_t max = static_cast<uint64_t>(mask) >> shift;
  const uint64_t v = (static_cast<uint64_t>(value & mask)) >> shift;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// The four signatures differ in their first byte, so the order of the tests does not matter.
Status DecodeImage(std::span<const uint8_t> file, Image& out) {
  static const char kPng[] = "\x89PNG\r\n\x1a\n";
  if (StartsWith(file, "BM", 2)) return DecodeBmp(file, out);
  if (StartsWith(file, "DDS ", 4)) return DecodeDds(file, out);
  if (StartsWith(file, kPng, 8)) return DecodePng(file, out);
  if (StartsWith(file, "\xff\xd8\xff", 3)) return DecodeJpeg(file, out);
  SetLastErrorText("unknown image format");
  return Status::Unsupported;
}

Status LoadImageFile(FileSystem& fs, std::string_view path, Image& out) {
  std::vector<uint8_t> bytes;
  const Status s = ReadWholeFile(fs, path, bytes);
  if (s != Status::Ok) return s;
  return DecodeImage(bytes, out);
}

// `out` is written only after both steps succeed, so a failed load leaves the caller's old id in
// place.
Status LoadTextureFile(Gpu& gpu, FileSystem& fs, std::string_view path, TextureId& out) {
  Image img;
  const Status s = LoadImageFile(fs, path, img);
  if (s != Status::Ok) return s;
  TextureId id = 0;
  const Status c = gpu.CreateTextureFromImage(img, id);
  if (c != Status::Ok) return c;
  out = id;
  return Status::Ok;
}

}  // namespace plat
