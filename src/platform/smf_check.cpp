/*
 * Checks a Standard MIDI File in memory before it is played and measures its length in ticks.
 * CheckSmf unwraps an RMID container if there is one, validates the header, then walks each track
 * with ParseTrack and keeps the longest. The first fault ends the check with BadData and a text in
 * reason. Tempo events are skipped like other meta events, so SmfMusicTime gives musical length,
 * 768 units per quarter note, not seconds; FramesMusicTime puts sampled audio on the same scale.
 */
#include "platform/smf_check.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace plat {
namespace {

// MIDI chunks store numbers big-endian, RIFF chunks little-endian (Le32). Widening before the
// shift keeps a high top byte out of int's sign bit.
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

Status Bad(std::string& reason, const char* why) {
  reason = why;
  return Status::BadData;
}

// Finds the SMF inside a RIFF RMID file: the payload of its "data" chunk.
bool UnwrapRmid(const uint8_t* data, size_t size, size_t& offset, size_t& length) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "RMID", 4) != 0) return false;
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint32_t len = Le32(data + pos + 4);
    if (std::memcmp(data + pos, "data", 4) == 0) {
      offset = pos + 8;
      // A chunk that claims more than the file holds is cut to what is there.
      length = std::min<size_t>(len, size - offset);
      return true;
    }
    // Tested before the step, so pos never passes size.
    if (len > size - pos - 8) break;
    // RIFF pads odd chunks to even length: len 5 advances 8 + 5 + 1 = 14.
    pos += 8 + len + (len & 1);
  }
  return false;
}

// One track's events, from `p` to `end`. Sets `ticks` to the tick of its
// end-of-track event, or of its last event when the chunk ends first.
Status ParseTrack(const uint8_t* p, const uint8_t* end, int64_t& ticks, std::string& reason) {
  int64_t tick = 0;
  uint8_t running = 0;
  // Seven bits per byte, high bit set while more follow: 81 48 gives (1 << 7) | 0x48 = 200.
  // Advances the shared p.
  auto read_number = [&](uint32_t& value) -> bool {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p >= end) {
        reason = "track ends inside a variable-length number";
        return false;
      }
      const uint8_t b = *p++;
      value = (value << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    reason = "variable-length number longer than 4 bytes";
    return false;
  };
  while (p < end) {
    uint32_t delta = 0;
    if (!read_number(delta)) return Status::BadData;
    tick += delta;
    if (p >= end) return Bad(reason, "track ends after a delta time");
    // Only peeked at: without the high bit this is already a data byte, and p must stay on it for
    // running status.
    uint8_t status = *p;
    if (status & 0x80) {
      ++p;
    } else {
      if (running == 0) return Bad(reason, "running status before any status byte");
      status = running;
    }
    if (status == 0xFF) {
      if (p >= end) return Bad(reason, "track ends inside a meta event");
      const uint8_t type = *p++;
      uint32_t len = 0;
      if (!read_number(len)) return Status::BadData;
      if (len > static_cast<size_t>(end - p)) return Bad(reason, "meta event runs past its track");
      p += len;
      // End of track; bytes left in the chunk are ignored.
      if (type == 0x2F) {
        ticks = tick;
        return Status::Ok;
      }
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t len = 0;
      if (!read_number(len)) return Status::BadData;
      if (len > static_cast<size_t>(end - p)) return Bad(reason, "sysex event runs past its track");
      p += len;
    } else if (status >= 0xF0) {
      return Bad(reason, "system message not allowed in a file");
    } else {
      running = status;
      // The mask joins 0xC0 and 0xD0, while 0xE0 (pitch bend) stays apart with 2 data bytes.
      const size_t len = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change and channel pressure: 1
      if (len > static_cast<size_t>(end - p)) return Bad(reason, "channel event runs past its track");
      p += len;
    }
  }
  ticks = tick;  // no end-of-track event: the track ends with its chunk
  return Status::Ok;
}

}  // namespace

// Looks at signatures only; CheckSmf may still reject the data.
bool LooksLikeMidi(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "MThd", 4) == 0) return true;
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0;
}

Status CheckSmf(const uint8_t* data, size_t size, SmfInfo& out, std::string& reason) {
  out = SmfInfo{};
  size_t base = 0;
  size_t length = size;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
    if (!UnwrapRmid(data, size, base, length)) return Bad(reason, "RIFF file without an RMID data chunk");
  }
  const uint8_t* smf = data + base;
  if (length < 8 || std::memcmp(smf, "MThd", 4) != 0) return Bad(reason, "no MThd header");
  const uint32_t header_len = Be32(smf + 4);
  if (header_len < 6) return Bad(reason, "MThd header shorter than 6 bytes");
  // With both length checks passed, at least 14 bytes exist, which covers the three reads below.
  if (header_len > length - 8) return Bad(reason, "MThd header runs past the end");
  const uint16_t format = Be16(smf + 8);
  const uint16_t declared = Be16(smf + 10);
  const uint16_t division = Be16(smf + 12);
  if (format > 1) return Bad(reason, format == 2 ? "format 2 (independent songs) is not played" : "unknown SMF format");
  if (division & 0x8000) {
    // The high byte is the negated frame rate: 0xE7 is -25, so 25.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int per_frame = division & 0xFF;
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) return Bad(reason, "unknown SMPTE frame rate");
    if (per_frame == 0) return Bad(reason, "zero ticks per frame");
    const double frames_per_second = fps == 29 ? 29.97 : fps;
    // Takes a quarter note as half a second: 25 fps with 40 ticks per frame gives 500.
    out.ticks_per_quarter = frames_per_second * per_frame / 2.0;
  } else {
    if (division == 0) return Bad(reason, "zero ticks per quarter note");
    out.ticks_per_quarter = division;
  }

  size_t pos = 8 + header_len;
  int found = 0;
  int64_t latest = 0;
  // Fewer tracks than declared are accepted, and chunks after the last declared one are not read.
  while (found < declared && pos + 8 <= length) {
    const uint32_t len = Be32(smf + pos + 4);
    const bool is_track = std::memcmp(smf + pos, "MTrk", 4) == 0;
    if (len > length - pos - 8) {
      if (is_track) return Bad(reason, "track runs past the end of the file");
      break;  // a foreign chunk cut short ends the file
    }
    if (is_track) {
      int64_t ticks = 0;
      const Status s = ParseTrack(smf + pos + 8, smf + pos + 8 + len, ticks, reason);
      if (s != Status::Ok) return s;
      // Tracks start together, so the longest sets the length, not the sum.
      latest = std::max(latest, ticks);
      ++found;
    }
    // No padding here, unlike RIFF chunks.
    pos += 8 + len;
  }
  if (found == 0) return Bad(reason, "no track");
  // Relative to the caller's data, past any RIFF wrapper.
  out.offset = base;
  out.size = length;
  out.format = format;
  out.tracks = found;
  out.total_ticks = latest;
  return Status::Ok;
}

int32_t SmfMusicTime(const SmfInfo& info) {
  if (info.ticks_per_quarter <= 0 || info.total_ticks <= 0) return 0;
  const double whole = static_cast<double>(static_cast<int64_t>(info.ticks_per_quarter));
  // Fractions come from SMPTE divisions, such as 25 fps at 1 tick: 12.5.
  if (whole == info.ticks_per_quarter) {
    // The ordinary form in integers: 3840 ticks at 480 give exactly 6144.
    const __int128 t = static_cast<__int128>(info.total_ticks) * 768 / static_cast<int64_t>(whole);
    // Saturates instead of wrapping.
    return static_cast<int32_t>(std::min<__int128>(t, std::numeric_limits<int32_t>::max()));
  }
  const double t = static_cast<double>(info.total_ticks) * 768.0 / info.ticks_per_quarter;
  return static_cast<int32_t>(std::min<double>(t, std::numeric_limits<int32_t>::max()));
}

int32_t FramesMusicTime(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  // At two quarter notes a second, 768 * 2 = 1536 units: 66150 frames at 44100 give 2304.
  const unsigned __int128 t = static_cast<unsigned __int128>(frames) * 1536 / rate;
  return static_cast<int32_t>(std::min<unsigned __int128>(t, std::numeric_limits<int32_t>::max()));
}

}  // namespace plat
