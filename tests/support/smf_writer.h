#pragma once
// Standard MIDI files for audio tests, written by code: format 0 or 1, notes,
// tempo changes, running status on or off, and variants that break one thing
// each. WrapRmid puts a file into a RIFF RMID wrapper.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct SmfEvent {
  uint32_t tick = 0;          // absolute
  std::vector<uint8_t> bytes; // status byte and data (meta: FF type length data)
};

struct SmfTrack {
  std::vector<SmfEvent> events;
  bool end_of_track = true;   // false: the chunk ends after the last event
  int64_t end_tick = -1;      // the end-of-track event's tick; -1: the last event's

  SmfTrack& Note(uint32_t tick, uint32_t length, uint8_t key, uint8_t velocity = 100, uint8_t channel = 0);
  SmfTrack& Tempo(uint32_t tick, uint32_t us_per_quarter);
  SmfTrack& Program(uint32_t tick, uint8_t program, uint8_t channel = 0);
  SmfTrack& Raw(uint32_t tick, std::vector<uint8_t> bytes);
};

enum class SmfBreak {
  None,
  BadMagic,            // "MThx"
  HeaderLength4,       // MThd of 4 bytes
  TrackPastEnd,        // the last track's length 100 bytes past the end of the file
  RunningStatusFirst,  // the first event of the first track without a status byte
  LongNumber,          // the first delta time written in 5 bytes
  Format2,             // format 2
  CutEvent,            // the first track's chunk ends inside a note-on
};

struct SmfSong {
  int format = 1;
  uint16_t division = 480;         // ticks per quarter note, or the SMPTE form
  std::vector<SmfTrack> tracks;
  bool running_status = false;     // leave out repeated channel status bytes
  int declared_tracks = -1;        // -1: tracks.size()
  SmfBreak broken = SmfBreak::None;
  bool extra_chunk = false;        // a foreign chunk before the first track
};

std::string MakeSmf(const SmfSong& song);
void WriteSmf(const std::string& path, const SmfSong& song);
std::string WrapRmid(const std::string& smf);

// Two notes (C5 then E5, a quarter each at 120 bpm, piano) in one format-0 track.
SmfSong TwoNoteSong();
// One track of `beats` quarter notes at `division`, ending exactly on the last beat.
SmfSong BeatsSong(int beats, uint16_t division = 480);

}  // namespace testsupport
