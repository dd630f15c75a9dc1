/*
 * Walks the chunks of a RIFF WAVE file held in memory, collecting the sample layout and where the
 * data lies. ScanWav repairs unusable sizes inside the caller's bytes as it goes, so a decoder
 * given the same buffer afterwards sees sizes that fit. Frames then works out the length from the
 * collected fields alone.
 */
#include "platform/wav_scan.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

Status Bad(std::string& reason, const char* why) {
  reason = why;
  return Status::BadData;
}

// A chunk header: four printable ASCII bytes and a size that fits the file.
bool LooksLikeChunk(const std::vector<uint8_t>& b, size_t pos) {
  if (pos + 8 > b.size()) return false;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t c = b[pos + i];
    if (c < 0x20 || c > 0x7E) return false;
  }
  return Le32(&b[pos + 4]) <= b.size() - pos - 8;
}

uint32_t Clamp32(size_t v) { return static_cast<uint32_t>(std::min<size_t>(v, 0xFFFFFFFFu)); }

}  // namespace

uint64_t WavInfo::Frames() const {
  if (block_align == 0) return 0;
  // The division drops a trailing partial block. For a compressed format without a fact chunk,
  // 1024 bytes in blocks of 256 with 505 samples each give 4 * 505 = 2020 frames.
  const uint64_t blocks = data_size / block_align;
  switch (format_tag) {
    case 1:
    case 3:
    case 6:
    case 7:
    case 0xFFFE:
      return blocks;
    default:
      if (has_fact) return fact_frames;
      return blocks * samples_per_block;
  }
}

bool LooksLikeWav(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

Status ScanWav(std::vector<uint8_t>& bytes, WavInfo& out, std::string& reason) {
  out = WavInfo{};
  if (!LooksLikeWav(bytes.data(), bytes.size())) return Bad(reason, "not a RIFF WAVE file");
  const size_t size = bytes.size();
  bool have_fmt = false;
  bool have_data = false;
  size_t data_end = 0;
  size_t pos = 12;
  while (pos + 8 <= size) {
    // This pointer stays valid because the vector is patched in place and never resized.
    uint8_t* head = &bytes[pos];
    uint32_t len = Le32(head + 4);
    const size_t room = size - pos - 8;
    if (std::memcmp(head, "data", 4) == 0 && !have_data) {
      const bool placeholder = len == 0xFFFFFFFFu || len > room;
      // A zero size may be a truly empty chunk, so it is kept when a plausible chunk header
      // follows. Fewer than 8 bytes left cannot hold a header and count as samples.
      const bool zero_then_bytes = len == 0 && room > 0 && !LooksLikeChunk(bytes, pos + 8);
      if (placeholder || zero_then_bytes) {
        len = Clamp32(room);
        PutLe32(head + 4, len);
      }
      have_data = true;
      out.data_offset = pos + 8;
      out.data_size = len;
      data_end = pos + 8 + len;
    } else if (len > room) {
      break;  // another chunk cut short: nothing usable follows
    } else if (std::memcmp(head, "fmt ", 4) == 0 && !have_fmt) {
      if (len < 16) return Bad(reason, "fmt chunk shorter than 16 bytes");
      const uint8_t* f = head + 8;
      out.format_tag = Le16(f);
      out.channels = Le16(f + 2);
      out.rate = Le32(f + 4);
      out.block_align = Le16(f + 12);
      out.bits = Le16(f + 14);
      if (len >= 20) out.samples_per_block = Le16(f + 18);
      // The tag takes bytes 24 and 25, hence the 26; with a shorter fmt 0xFFFE stays, and Frames
      // counts whole blocks for it.
      if (out.format_tag == 0xFFFE && len >= 26) out.format_tag = Le16(f + 24);  // the sub-format's tag
      have_fmt = true;
    } else if (std::memcmp(head, "fact", 4) == 0 && len >= 4) {
      out.has_fact = true;
      out.fact_frames = Le32(head + 8);
    }
    // Chunks start on even offsets, so a length of 5 advances 8 + 5 + 1 = 14 bytes.
    pos += 8 + static_cast<size_t>(len) + (len & 1);
  }
  if (!have_fmt) return Bad(reason, "no fmt chunk");
  if (!have_data) return Bad(reason, "no data chunk");
  if (out.channels == 0 || out.rate == 0 || out.block_align == 0) return Bad(reason, "fmt chunk with zero channels, rate or block size");
  const uint32_t riff = Le32(&bytes[4]);
  // The RIFF size leaves out the first 8 bytes of the file, so data ending at 1044 needs at least
  // 1036.
  if (riff == 0 || riff == 0xFFFFFFFFu || riff > size - 8 || riff < data_end - 8) PutLe32(&bytes[4], Clamp32(size - 8));
  return Status::Ok;
}

}  // namespace plat
