#pragma once
// The standard MIDI file check both backends run at Load. A MIDI player
// accepts any bytes and fails later, on the audio thread, so a broken file
// would load and play silence; here it is refused with a reason instead.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace plat {

struct SmfInfo {
  size_t offset = 0;          // the SMF inside the bytes (after a RIFF RMID wrapper)
  size_t size = 0;
  int format = 0;             // 0 or 1
  int tracks = 0;             // tracks present (at most the number declared)
  int64_t total_ticks = 0;    // the latest end-of-track tick of all tracks
  // Ticks per quarter note. The SMPTE form (frames per second x ticks per
  // frame) is converted at 120 beats a minute: ticks_per_second / 2.
  double ticks_per_quarter = 0;
};

// True for "MThd" at the start, or a RIFF file of form "RMID".
bool LooksLikeMidi(const uint8_t* data, size_t size);

// OK with `out` filled, or BAD_DATA with `reason` (ASCII) set. Rules: "MThd"
// with a header length of at least 6; format 0 or 1; a nonzero division;
// "MTrk" chunks that stay inside the file (other chunks skipped); every event
// parsed to the end of its track (running status, meta, sysex F0/F7, numbers
// of at most 4 bytes); a track without an end-of-track event ends at its
// chunk's end; fewer tracks than declared: those present (at least one).
Status CheckSmf(const uint8_t* data, size_t size, SmfInfo& out, std::string& reason);

// 768 per quarter note: total ticks x 768 / division, in 64 bits, clamped to int32.
int32_t SmfMusicTime(const SmfInfo& info);

// 1536 per second (120 beats a minute): frames x 1536 / rate, clamped to int32.
int32_t FramesMusicTime(uint64_t frames, uint32_t rate);

}  // namespace plat
