// PNG through libpng's simplified API, straight into B,G,R,A rows: any bit
// depth, palette, grey and tRNS; interlaced files too.
#include <png.h>

#include <cstring>

#include "platform/image.h"
#include "platform/last_error.h"

namespace plat {

namespace {

Status Fail(png_image& png, Status s) {
  SetLastErrorText(png.message[0] != '\0' ? png.message : "PNG decoding failed");
  png_image_free(&png);
  return s;
}

}  // namespace

Status DecodePng(std::span<const uint8_t> file, Image& out) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return Fail(png, Status::BadData);
  Image img;
  // The side check comes before the pixel buffer is allocated.
  if (png.width > static_cast<png_uint_32>(kMaxImageSide) || png.height > static_cast<png_uint_32>(kMaxImageSide)) {
    png_image_free(&png);
    SetLastErrorText("PNG side above 16384");
    return Status::Unsupported;
  }
  Status s = AllocateImage(png.width, png.height, img);
  if (s != Status::Ok) {
    png_image_free(&png);
    return s;
  }
  png.format = PNG_FORMAT_BGRA;
  // 16-bit samples are taken as stored (sRGB-encoded) even without a gAMA or
  // sRGB chunk; otherwise libpng treats them as linear and gamma-encodes them.
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!png_image_finish_read(&png, nullptr, img.bytes.data(), img.pitch, nullptr)) return Fail(png, Status::BadData);
  png_image_free(&png);
  out = std::move(img);
  return Status::Ok;
}

}  // namespace plat
