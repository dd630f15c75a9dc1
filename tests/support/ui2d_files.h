#pragma once
// Image files for the 2D layer's fixtures: a BMP or DDS of a given size
// (a pattern picture, so decoders have real pixels), the .siz file that
// overrides a DDS's size, and raw headers cut short for the bad-input cases.
#include <cstdint>
#include <string>

namespace testsupport {

// A 24-bit bottom-up BMP (top_down: negative height) of w x h.
void WriteBmpImage(const std::string& path, int w, int h, bool top_down = false);
// An uncompressed A8R8G8B8 DDS of w x h.
void WriteDdsImage(const std::string& path, int w, int h);
// The size file beside a DDS: two little-endian u32, width then height.
void WriteSizeFile(const std::string& path, uint32_t w, uint32_t h);

}  // namespace testsupport
