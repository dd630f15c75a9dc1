#pragma once
// The chunk layout of a RIFF WAVE file, read by both backends before the
// samples are decoded (the headless backend decodes nothing: it takes the
// length from here). A program writing WAV into a pipe cannot seek back, so
// its sizes are placeholders; ScanWav mends them to the bytes present.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace plat {

struct WavInfo {
  uint16_t format_tag = 0;         // 1 PCM, 2 MS ADPCM, 3 float, 6 A-law, 7 mu-law, 0x11 IMA ADPCM, 0xFFFE extensible
  uint16_t channels = 0;
  uint32_t rate = 0;               // frames per second
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint16_t samples_per_block = 0;  // ADPCM: from the fmt extension
  size_t data_offset = 0;          // the first sample byte
  size_t data_size = 0;            // sample bytes present
  bool has_fact = false;
  uint32_t fact_frames = 0;

  // Frames in the data: whole blocks for PCM and float; the fact chunk, or
  // whole blocks x samples per block, for the compressed formats.
  uint64_t Frames() const;
};

// "RIFF" at 0 and "WAVE" at 8.
bool LooksLikeWav(const uint8_t* data, size_t size);

// Finds fmt and data. Mends in `bytes`: a RIFF size of 0, 0xFFFFFFFF, past the
// end or short of the data; a data size of 0xFFFFFFFF or running past the end;
// a data size of 0 when data is the last chunk and bytes follow it. Each
// becomes the bytes present. BAD_DATA with `reason` (ASCII) when fmt or data
// is missing, fmt is shorter than 16 bytes, or channels, rate or block size is 0.
Status ScanWav(std::vector<uint8_t>& bytes, WavInfo& out, std::string& reason);

}  // namespace plat
