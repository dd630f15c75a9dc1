/*
 * Encodes songs, given as tracks of events at absolute ticks, into the bytes of Standard MIDI
 * Files. The track methods only append events; sorting and the change to delta times wait until
 * MakeSmf encodes each track through TrackBytes. The song's broken field picks one defect for the
 * header, the first track or the last track's length.
 */
#include "support/smf_writer.h"

#include <algorithm>

#include "support/whole_file.h"

namespace testsupport {
namespace {

void PutBe32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutBe16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Variable-length number: seven bits per byte, high bit set on all but the last. The groups are
// collected lowest first and written in reverse, so 480 becomes 83 60. Five bytes hold any 32-bit
// value.
void PutNumber(std::string& s, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) s += static_cast<char>(buf[--n]);
}

std::string TrackBytes(const SmfTrack& track, bool running_status, bool long_first, bool no_status_first) {
  std::vector<SmfEvent> events = track.events;
  // Sorting keeps the unsigned deltas from wrapping. It must be stable: a note-off added before a
  // note-on at the same tick has to stay ahead of it.
  std::stable_sort(events.begin(), events.end(), [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
  std::string out;
  uint32_t now = 0;
  uint8_t running = 0;
  bool first = true;
  for (const SmfEvent& e : events) {
    const uint32_t delta = e.tick - now;
    now = e.tick;
    if (first && long_first) {
      // Four continuation bytes make the number five bytes long, one more than the format allows.
      // Only the low seven bits of the delta are kept.
      out += "\x80\x80\x80\x80";
      out += static_cast<char>(delta & 0x7F);
    } else {
      PutNumber(out, delta);
    }
    size_t from = 0;
    const uint8_t status = e.bytes[0];
    if (first && no_status_first) {
      // Running stays 0 here, so the next channel event still writes its status byte.
      from = 1;
    } else if (status < 0xF0) {
      if (running_status && status == running) from = 1;
      running = status;
    }
    out.append(reinterpret_cast<const char*>(e.bytes.data()) + from, e.bytes.size() - from);
    first = false;
  }
  if (track.end_of_track) {
    // A negative end_tick ends the track at its last event. Any other value must not lie before
    // that event, because the subtraction below is unsigned.
    const uint32_t end = track.end_tick >= 0 ? static_cast<uint32_t>(track.end_tick) : now;
    PutNumber(out, end - now);
    out += "\xFF\x2F";
    out += '\0';
  }
  return out;
}

}  // namespace

SmfTrack& SmfTrack::Note(uint32_t tick, uint32_t length, uint8_t key, uint8_t velocity, uint8_t channel) {
  events.push_back({tick, {static_cast<uint8_t>(0x90 | channel), key, velocity}});
  // Note-off as note-on with velocity 0, so running status covers both.
  events.push_back({tick + length, {static_cast<uint8_t>(0x90 | channel), key, 0}});
  return *this;
}

// The tempo is stored in three bytes, highest first: 500000 becomes 07 A1 20. Bits above the 24th
// are lost.
SmfTrack& SmfTrack::Tempo(uint32_t tick, uint32_t us) {
  events.push_back({tick, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)}});
  return *this;
}

SmfTrack& SmfTrack::Program(uint32_t tick, uint8_t program, uint8_t channel) {
  events.push_back({tick, {static_cast<uint8_t>(0xC0 | channel), program}});
  return *this;
}

// The bytes must not be empty, since TrackBytes reads the first one as the status.
SmfTrack& SmfTrack::Raw(uint32_t tick, std::vector<uint8_t> bytes) {
  events.push_back({tick, std::move(bytes)});
  return *this;
}

std::string MakeSmf(const SmfSong& song) {
  std::string out = song.broken == SmfBreak::BadMagic ? "MThx" : "MThd";
  const int declared = song.declared_tracks >= 0 ? song.declared_tracks : static_cast<int>(song.tracks.size());
  const int format = song.broken == SmfBreak::Format2 ? 2 : song.format;
  // The division is left out and the length says 4, so the header chunk is short but agrees with
  // itself.
  if (song.broken == SmfBreak::HeaderLength4) {
    PutBe32(out, 4);
    PutBe16(out, static_cast<uint16_t>(format));
    PutBe16(out, static_cast<uint16_t>(declared));
  } else {
    PutBe32(out, 6);
    PutBe16(out, static_cast<uint16_t>(format));
    PutBe16(out, static_cast<uint16_t>(declared));
    PutBe16(out, song.division);
  }
  if (song.extra_chunk) {
    out += "XFIH";
    PutBe32(out, 3);
    out += "abc";
  }
  for (size_t t = 0; t < song.tracks.size(); ++t) {
    const bool first = t == 0;
    std::string body = TrackBytes(song.tracks[t], song.running_status, first && song.broken == SmfBreak::LongNumber,
                                  first && song.broken == SmfBreak::RunningStatusFirst);
    uint32_t len = static_cast<uint32_t>(body.size());
    if (first && song.broken == SmfBreak::CutEvent) {
      // The chunk ends after a note-on's status and key: its velocity is missing.
      body = std::string("\x00\x90\x3C", 3);
      len = 3;
    }
    // Only the declared length grows; no bytes are added, so the last chunk claims 100 bytes more
    // than the file has.
    if (t + 1 == song.tracks.size() && song.broken == SmfBreak::TrackPastEnd) len += 100;
    out += "MTrk";
    PutBe32(out, len);
    out += body;
  }
  return out;
}

void WriteSmf(const std::string& path, const SmfSong& song) {
  WriteWholeFile(path, MakeSmf(song));
}

std::string WrapRmid(const std::string& smf) {
  std::string out = "RIFF";
  const uint32_t data_len = static_cast<uint32_t>(smf.size());
  // The RIFF size counts the form type, the data chunk's header, the payload and its pad byte: 21
  // bytes of song give 34, while the data length stays 21.
  PutLe32(out, 4 + 8 + data_len + (data_len & 1));
  out += "RMID";
  out += "data";
  PutLe32(out, data_len);
  out += smf;
  if (data_len & 1) out += '\0';
  return out;
}

// At 500000 microseconds per quarter note and 480 ticks each, both notes last half a second, the
// second starting as the first ends.
SmfSong TwoNoteSong() {
  SmfSong song;
  song.format = 0;
  song.division = 480;
  SmfTrack t;
  t.Tempo(0, 500000).Program(0, 0).Note(0, 480, 72).Note(480, 480, 76);
  song.tracks.push_back(t);
  return song;
}

SmfSong BeatsSong(int beats, uint16_t division) {
  SmfSong song;
  song.format = 1;
  song.division = division;
  SmfTrack tempo;
  tempo.Tempo(0, 500000);
  tempo.end_tick = 0;
  SmfTrack notes;
  for (int b = 0; b < beats; ++b) notes.Note(static_cast<uint32_t>(b) * division, division / 2, 60);
  // The end falls on a whole beat, after the last note-off: 4 beats at 480 end at tick 1920, the
  // last note at 1680.
  notes.end_tick = static_cast<int64_t>(beats) * division;
  song.tracks = {tempo, notes};
  return song;
}

}  // namespace testsupport
