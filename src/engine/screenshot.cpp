#include "engine/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/platform.h"

std::string g_last_screenshot_name;

namespace {

constexpr uint32_t kHeaderBytes = 54;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes per pixel of a frame format this converter knows; 0 for others.
int BytesPerPixel(plat::PixelFormat f) {
  switch (f) {
    case plat::PixelFormat::R8G8B8: return 3;
    case plat::PixelFormat::A8R8G8B8:
    case plat::PixelFormat::X8R8G8B8: return 4;
    case plat::PixelFormat::R5G6B5:
    case plat::PixelFormat::X1R5G5B5:
    case plat::PixelFormat::A1R5G5B5: return 2;
    default: return 0;
  }
}

// A read-back whose rows do not fit its bytes cannot be converted safely.
bool WholeFrame(const plat::Image& img) {
  if (img.width <= 0 || img.height <= 0) return false;
  const int bpp = BytesPerPixel(img.format);
  const size_t row = static_cast<size_t>(img.width) * static_cast<size_t>(bpp ? bpp : 1);
  if (img.pitch < 0 || static_cast<size_t>(img.pitch) < row) return false;
  return img.bytes.size() >= static_cast<size_t>(img.pitch) * static_cast<size_t>(img.height - 1) + row;
}

// One pixel as blue, green, red. 16-bit formats scale by 8 and 4 (not bit
// replication), as the saved files always had; unknown formats give black.
void ToBgr(const uint8_t* p, plat::PixelFormat f, uint8_t* out) {
  switch (f) {
    case plat::PixelFormat::R8G8B8:
    case plat::PixelFormat::A8R8G8B8:
    case plat::PixelFormat::X8R8G8B8:
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      return;
    case plat::PixelFormat::R5G6B5: {
      const uint32_t v = p[0] | (p[1] << 8);
      out[0] = static_cast<uint8_t>((v & 0x1F) * 8);
      out[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) * 4);
      out[2] = static_cast<uint8_t>(((v >> 11) & 0x1F) * 8);
      return;
    }
    case plat::PixelFormat::X1R5G5B5:
    case plat::PixelFormat::A1R5G5B5: {
      const uint32_t v = p[0] | (p[1] << 8);
      out[0] = static_cast<uint8_t>((v & 0x1F) * 8);
      out[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) * 8);
      out[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) * 8);
      return;
    }
    default:
      out[0] = out[1] = out[2] = 0;
      return;
  }
}

// The whole file: 14-byte file header, 40-byte information header, then the
// rows from the bottom of the screen to its top, each padded to 4 bytes.
std::vector<uint8_t> BuildBmp(const plat::Image& img) {
  const uint32_t w = static_cast<uint32_t>(img.width), h = static_cast<uint32_t>(img.height);
  const uint32_t row = (w * 3 + 3) & ~3u;
  const uint32_t pixels = row * h;
  std::vector<uint8_t> b(kHeaderBytes + static_cast<size_t>(pixels), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, kHeaderBytes + pixels);
  Put32(b, 10, kHeaderBytes);
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, pixels);
  const int bpp = BytesPerPixel(img.format);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t src_row = h - 1 - y;
    uint8_t* dst = &b[kHeaderBytes + static_cast<size_t>(y) * row];
    const uint8_t* src = img.bytes.data() + static_cast<size_t>(src_row) * static_cast<size_t>(img.pitch);
    for (uint32_t x = 0; x < w; ++x) ToBgr(bpp ? src + static_cast<size_t>(x) * bpp : src, img.format, dst + x * 3);
  }
  return b;
}

}  // namespace

int ScreenShot() {
  plat::FileSystem& fs = *plat::Installed().files;
  fs.MakeDir("screenshot");  // an existing folder is fine; a failure shows when the file is created

  std::string name;
  for (int n = 0; n < 100 && name.empty(); ++n) {
    char candidate[32];
    std::snprintf(candidate, sizeof candidate, "screenshot%02d.bmp", n);
    if (!fs.Exists(std::string("screenshot/") + candidate)) name = candidate;
  }
  if (name.empty()) {
    g_last_screenshot_name.clear();
    ShowError("スクリーンショットを保存するだけのスペースがありません");
    return 0;
  }
  g_last_screenshot_name = name;

  // The frame is read before the file exists, so a failed read leaves nothing behind.
  plat::Image frame;
  plat::Status s = g_d3d.device ? g_d3d.device->ReadBackBuffer(frame) : plat::Status::InvalidCall;
  if (s == plat::Status::Ok && !WholeFrame(frame)) s = plat::Status::BadData;
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "ScreenShot/LockRectに失敗");
    return 0;
  }
  const std::vector<uint8_t> bmp = BuildBmp(frame);

  const std::string path = "screenshot/" + name;
  std::unique_ptr<plat::File> file;
  if (fs.Open(path, plat::OpenMode::WriteBinary, file) != plat::Status::Ok) {
    ShowError("スクリーンショットを保存するファイルの生成に失敗");
    return 0;
  }
  bool ok = file->Write(bmp.data(), kHeaderBytes) == kHeaderBytes;
  if (ok) ok = file->Write(bmp.data() + kHeaderBytes, bmp.size() - kHeaderBytes) == bmp.size() - kHeaderBytes;
  const bool closed = file->Close() == plat::Status::Ok;
  file.reset();
  if (!ok || !closed) {
    ShowError("スクリーンショットのファイルの書き込みに失敗");
    fs.Remove(path);
    return 0;
  }
  return 1;
}
