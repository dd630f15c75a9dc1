/*
 * Builds small image and size files in memory and hands them to WriteFile, which creates the
 * parent folders.
 */
#include "support/ui2d_files.h"

#include "support/image_writers.h"
#include "support/temp_dir.h"

namespace testsupport {

void WriteBmpImage(const std::string& path, int w, int h, bool top_down) {
  BmpOptions o;
  o.top_down = top_down;
  const Bytes b = WriteBmp(PatternPicture(w, h, false), o);
  WriteFile(path, std::string(b.begin(), b.end()));
}

void WriteDdsImage(const std::string& path, int w, int h) {
  // 32 bits per pixel, then flags 0x41 (RGB with alpha), then the red, green, blue and alpha
  // masks.
  const DdsMaskFormat argb{32, 0x41, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  const Bytes b = WriteDdsMasked(PatternPicture(w, h, true), argb);
  WriteFile(path, std::string(b.begin(), b.end()));
}

void WriteSizeFile(const std::string& path, uint32_t w, uint32_t h) {
  std::string b;
  // Low byte first: a width of 256 becomes 00 01 00 00.
  for (uint32_t v : {w, h})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  WriteFile(path, b);
}

}  // namespace testsupport
