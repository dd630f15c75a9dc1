// The standard MIDI check run at every MIDI load: broken files refused with a
// reason, the forms the player takes accepted, total ticks and music time.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/smf_check.h"
#include "support/smf_writer.h"

namespace {

using testsupport::SmfBreak;
using testsupport::SmfSong;
using testsupport::SmfTrack;

// Feeds whole MIDI files, held in memory as byte strings, to plat::CheckSmf and checks the status,
// tick total and track count that come back. The support writer builds a song and applies a defect
// or a variation to it, while the smallest bad inputs are spelled out as bytes. Check passes the
// string's size with its pointer, so NUL bytes inside a file count as data. The conversion to
// music time is tested on checked files and on hand-set values, at 768 units a beat.
plat::Status Check(const std::string& bytes, plat::SmfInfo& info, std::string& reason) {
  return plat::CheckSmf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, reason);
}

TEST(SmfCheck, BrokenFilesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    SmfBreak broken;
  };
  const Case cases[] = {
      {"bad magic", SmfBreak::BadMagic},
      {"header length 4", SmfBreak::HeaderLength4},
      {"a track past the end", SmfBreak::TrackPastEnd},
      {"running status before any status byte", SmfBreak::RunningStatusFirst},
      {"a 5-byte number", SmfBreak::LongNumber},
      {"format 2", SmfBreak::Format2},
      {"an event cut by its chunk's end", SmfBreak::CutEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new song for each case, so that a defect set for one case cannot carry over into the next.
    SmfSong song = testsupport::BeatsSong(4);
    song.broken = c.broken;
    plat::SmfInfo info;
    std::string reason;
    EXPECT_EQ(Check(testsupport::MakeSmf(song), info, reason), plat::Status::BadData);
    EXPECT_FALSE(reason.empty());
  }
}

TEST(SmfCheck, OtherBadBytes) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The explicit lengths are needed: a std::string built from the literal alone would stop at the
  // first NUL, right after MThd. The header-only entry has 14 bytes, 4 of tag, 4 of length and 6
  // of fields, with no track chunk behind them.
  const Case cases[] = {
      {"empty", ""},
      {"header only", std::string("MThd\0\0\0\x06\0\x01\0\x01\x01\xE0", 14)},
      {"zero division", std::string("MThd\0\0\0\x06\0\0\0\x01\0\0MTrk\0\0\0\x04\0\xFF\x2F\0", 26)},
      {"system message in a track", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x02\0\xF2", 24)},
      {"RIFF without RMID data", std::string("RIFF\x04\0\0\0RMID", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SmfInfo info;
    std::string reason;
    EXPECT_EQ(Check(c.bytes, info, reason), plat::Status::BadData);
  }
}

TEST(SmfCheck, LengthOfEightBeatsAtDivision480) {
  plat::SmfInfo info;
  std::string reason;
  ASSERT_EQ(Check(testsupport::MakeSmf(testsupport::BeatsSong(8, 480)), info, reason), plat::Status::Ok) << reason;
  EXPECT_EQ(info.total_ticks, 3840);
  EXPECT_EQ(info.tracks, 2);
  // 3840 ticks at 480 a beat are 8 beats, and 8 x 768 = 6144.
  EXPECT_EQ(plat::SmfMusicTime(info), 6144);
}

TEST(SmfCheck, AcceptedFormsGiveTheSameTicks) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t ticks;
    int tracks;
  };
  SmfSong running = testsupport::BeatsSong(8);
  running.running_status = true;
  SmfSong no_end = testsupport::BeatsSong(8);
  no_end.tracks[1].end_of_track = false;  // ends with its last note-off, at 7.5 beats
  SmfSong fewer = testsupport::BeatsSong(8);
  // The header claims 5 tracks while the file holds 2; info.tracks must give the number found.
  fewer.declared_tracks = 5;
  SmfSong foreign = testsupport::BeatsSong(8);
  foreign.extra_chunk = true;
  SmfSong with_sysex = testsupport::BeatsSong(8);
  with_sysex.running_status = true;
  // Both payloads must be stepped over by their length byte: 5 covers 7E 7F 09 01 F7, and 2 covers
  // "hi".
  with_sysex.tracks[1].Raw(100, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).Raw(200, {0xFF, 0x01, 0x02, 'h', 'i'});
  const Case cases[] = {
      {"plain", testsupport::MakeSmf(testsupport::BeatsSong(8)), 3840, 2},
      {"running status", testsupport::MakeSmf(running), 3840, 2},
      {"no end-of-track", testsupport::MakeSmf(no_end), 3600, 2},
      {"fewer tracks than declared", testsupport::MakeSmf(fewer), 3840, 2},
      {"a foreign chunk skipped", testsupport::MakeSmf(foreign), 3840, 2},
      {"sysex and meta inside running status", testsupport::MakeSmf(with_sysex), 3840, 2},
      {"RIFF RMID", testsupport::WrapRmid(testsupport::MakeSmf(testsupport::BeatsSong(8))), 3840, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SmfInfo info;
    std::string reason;
    // Must stop the test on failure: info.offset is used below, and std::string::compare throws if
    // it lies past the end.
    ASSERT_EQ(Check(c.bytes, info, reason), plat::Status::Ok) << reason;
    EXPECT_EQ(info.total_ticks, c.ticks);
    EXPECT_EQ(info.tracks, c.tracks);
    // The player gets the SMF itself.
    EXPECT_EQ(c.bytes.compare(info.offset, 4, "MThd"), 0);
  }
}

TEST(SmfCheck, SmpteDivisionAtOneHundredTwentyBeats) {
  // 25 frames x 40 ticks = 1000 ticks a second; 2000 ticks are 2 s, 4 beats.
  SmfSong song = testsupport::BeatsSong(1, 2000);
  // SMPTE divisions hold the frame rate as a negative high byte: 0x100 - 25 = 0xE7, with 40 = 0x28
  // below it, gives 0xE728. The set top bit tells it from ticks per quarter.
  song.division = static_cast<uint16_t>((0x100 - 25) << 8 | 40);
  plat::SmfInfo info;
  std::string reason;
  ASSERT_EQ(Check(testsupport::MakeSmf(song), info, reason), plat::Status::Ok) << reason;
  EXPECT_EQ(info.total_ticks, 2000);
  EXPECT_EQ(plat::SmfMusicTime(info), 4 * 768);
}

TEST(SmfCheck, MusicTimeIsClampedToInt32) {
  plat::SmfInfo info;
  // 2^40 ticks at 24 a beat, times 768, come to 2^45, far past what an int32_t holds.
  info.total_ticks = int64_t{1} << 40;
  info.ticks_per_quarter = 24;
  EXPECT_EQ(plat::SmfMusicTime(info), std::numeric_limits<int32_t>::max());
  // One second at 120 beats a minute is 2 beats, 2 x 768 = 1536; the half second below gives 768.
  EXPECT_EQ(plat::FramesMusicTime(48000, 48000), 1536);
  EXPECT_EQ(plat::FramesMusicTime(22050, 44100), 768);
  EXPECT_EQ(plat::FramesMusicTime(uint64_t{1} << 50, 8000), std::numeric_limits<int32_t>::max());
  // A rate of zero gives time 0 instead of a division by zero.
  EXPECT_EQ(plat::FramesMusicTime(100, 0), 0);
}

}  // namespace
