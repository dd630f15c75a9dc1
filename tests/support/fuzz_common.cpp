/*
 * Writes fuzz inputs to disk, sets up the small device and clears what an input leaves behind.
 */
#include "support/fuzz_common.h"

#include <cstdio>

#include "engine/d3d_device.h"
#include "platform/headless/headless_platform.h"

namespace testsupport {

bool WriteFuzzFile(const char* path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  // With no bytes fwrite is skipped, so data may then be null.
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes first so the file is closed even after a short write, and its own failure to
  // flush counts too.
  return std::fclose(f) == 0 && ok;
}

void CreateFuzzDevice(plat::headless::HeadlessPlatform& platform) {
  plat::DeviceParams p;
  p.width = 64;
  p.height = 48;
  p.back_format = plat::PixelFormat::X8R8G8B8;
  platform.gpu.Create(0, p);
  g_d3d.device = &platform.gpu;
}

void TidyAfterFuzzInput(plat::headless::HeadlessPlatform& platform) {
  if (std::FILE* f = std::fopen("error.txt", "wb")) std::fclose(f);
  platform.dialogs.Reset();
  platform.files.Reset();
  platform.gpu.calls.clear();
  platform.gpu.draws.clear();
  platform.gpu.faults.clear();
}

}  // namespace testsupport
