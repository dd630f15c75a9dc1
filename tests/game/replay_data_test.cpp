// ReplayData: the check byte, recording with lazy growth, the record limit,
// playback, and the round trip through an RPL1 file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "game/replay_data.h"
#include "game/replay_test_util.h"
#include "support/replay_writer.h"
#include "support/temp_dir.h"

namespace {

using replaytest::ExpectedFile;
using replaytest::PlaysFrames;
using replaytest::RecordFrame;
using replaytest::RecordSamples;
using replaytest::ReplayTest;
using replaytest::TimesShown;
using testsupport::ReadFile;
using testsupport::ReplayFrame;
using testsupport::SampleFrames;
using testsupport::WriteFile;

// Drives a ReplayData through recording, saving, loading and playback, and judges it against files
// that a separate writer, MakeReplay, builds from the same sample frames. On the way out,
// RecordSamples feeds Record, SaveFile writes, and the bytes must equal ExpectedFile; on the way
// in, LoadFile reads a file and PlaysFrames steps through it with Next. Buffer growth is observed
// through capacity, old_records and the number of times the message below was shown. The fixture
// points the settings path at the test's own folder first, because SaveFile takes the creator name
// from the game.ini there.
constexpr const char* kGrowthFailed = "これ以上リプレイを保存できません。";

// The check byte is the low 8 bits of the sum of the name's bytes. "ab" gives 0x61 + 0x62 = 0xC3,
// and 255 bytes of 0xFF give 65025 = 0xFE01, so 0x01 remains. The three Shift-JIS characters add
// up to 0x2AD, which leaves 0xAD.
TEST(ReplayNameSum, Table) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t sum;
  };
  const Case cases[] = {
      {"the default name, one blank", " ", 0x20},
      {"an empty name", "", 0x00},
      {"ab", "ab", 0xC3},
      {"255 bytes of 0xFF", std::string(255, '\xFF'), 0x01},
      {"テスト in Shift-JIS", "\x83\x65\x83\x58\x83\x67", 0xAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplayNameSum(c.text.c_str()), c.sum);
    // The writer has its own sum; checking it against the same table keeps the expected files
    // independent of the game's function.
    EXPECT_EQ(testsupport::CreatorNameSum(c.text), c.sum);
  }
  // A null name sums to 0, just as an empty one does.
  EXPECT_EQ(ReplayNameSum(nullptr), 0);
  // The source's Japanese literals are Shift-JIS at run time.
  EXPECT_EQ(ReplayNameSum("テスト"), 0xAD);
}

// Three records in a buffer of eight never grow, so this is the plain layout: 28 + 108 = 136
// bytes.
TEST_F(ReplayTest, SavedFileMatchesTheLayoutByteForByte) {
  ReplayData replay;
  ASSERT_EQ(replay.Create(8), 1);
  RecordSamples(replay, 0, 3);
  ASSERT_EQ(replay.SaveFile("a.rpl", "stage/st01/st01"), 1);
  const std::string bytes = ReadFile("a.rpl");
  // "RPL1" + 16 + 2 + check + goal + count = 28 bytes of header.
  EXPECT_EQ(bytes.size(), 28u + 36u * 3u);
  EXPECT_EQ(bytes, ExpectedFile(SampleFrames(3)));
  // The save goes through a temporary name beside the target, and nothing may remain under it
  // after success.
  EXPECT_FALSE(testsupport::FileExists("a.rpl.tmp"));
}

TEST_F(ReplayTest, CreatorNameComesFromGameIniAtEachSave) {
  struct Case {
    const char* name;
    const char* ini;  // "" for no file
    std::string creator;
  };
  // An absent key and an empty one differ: without the key the name is one blank (sum 0x20), while
  // a key with no value gives an empty name (sum 0).
  const Case cases[] = {
      {"no game.ini", "", " "},
      {"key absent", "[GAME]\r\nWIDTH=640\r\n", " "},
      {"key present and empty", "[GAME]\r\nCREATOR_NAME=\r\n", ""},
      {"ASCII", "[GAME]\r\nCREATOR_NAME=ab\r\n", "ab"},
      {"Shift-JIS", "[GAME]\r\nCREATOR_NAME=\x83\x65\x83\x58\x83\x67\r\n", "\x83\x65\x83\x58\x83\x67"},
  };
  ReplayData replay;
  ASSERT_EQ(replay.Create(4), 1);
  RecordSamples(replay, 0, 2);
  for (const Case& c : cases) {  // one object, the settings changing between saves
    SCOPED_TRACE(c.name);
    // Without this the previous case's settings would still be there for a case that wants no
    // file.
    std::remove("game.ini");
    if (*c.ini) WriteFile("game.ini", c.ini);
    ASSERT_EQ(replay.SaveFile("n.rpl", "stage/st01/st01"), 1);
    EXPECT_EQ(ReadFile("n.rpl"), ExpectedFile(SampleFrames(2), "stage/st01/st01", c.creator));
    ReplayHeader header;
    ASSERT_EQ(ReadReplayHeader("n.rpl", header), ReplayStatus::kOk);
    EXPECT_EQ(std::string(header.creator_name), c.creator);
    // The check byte has to follow the name of this save, not the one read for an earlier save by
    // the same object.
    EXPECT_EQ(header.check_byte, testsupport::CreatorNameSum(c.creator));
  }
}

TEST_F(ReplayTest, RoundTripKeepsEveryFieldExactly) {
  std::vector<ReplayFrame> frames = SampleFrames(6);
  // Negative zero equals positive zero under ==, so only the bitwise comparisons in PlaysFrames
  // and the file bytes can show a lost sign.
  frames[0].position[0] = -0.0f;
  frames[0].rotation[2] = -0.0f;
  frames[1].position[1] = 1e7f;  // the bound itself is accepted
  frames[1].position[2] = -1e7f;
  frames[2].rotation[0] = 1e7f;
  frames[2].rotation[1] = -1e7f;
  frames[3].held = 0xFFFF;
  // The pressed and released masks are complements and differ from held, so swapped or narrowed
  // fields would be noticed.
  frames[3].pressed = 0x8001;
  frames[3].released = 0x7FFE;
  // The states -1 and 3999 are the two ends of the accepted range; -2 and 4000 are refused on
  // loading.
  frames[4].state = -1;
  frames[5].state = 3999;
  // The smallest positive subnormal would become 0 if a value were flushed or recomputed instead
  // of copied.
  frames[5].position[0] = std::numeric_limits<float>::denorm_min();

  struct Case {
    const char* name;
    std::string stage;
    std::string ini;
    std::string creator;
    uint8_t goal;
  };
  const Case cases[] = {
      {"default name, not cleared", "stage/st01/st01", "", " ", 0},
      {"255-byte stage, cleared", std::string(255, 's'), "", " ", 1},
      {"Shift-JIS creator", "stage\\st02\\st02", "[GAME]\nCREATOR_NAME=\x83\x65\x83\x58\x83\x67\n",
       "\x83\x65\x83\x58\x83\x67", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("game.ini");
    if (!c.ini.empty()) WriteFile("game.ini", c.ini);
    ReplayData rec;
    // Six frames take the capacity from 2 to 4 to 8, so each round trip includes growth.
    ASSERT_EQ(rec.Create(2), 1);  // grows twice on the way
    for (const ReplayFrame& f : frames) RecordFrame(rec, f);
    rec.goal_flag = c.goal;
    ASSERT_EQ(rec.SaveFile("r.rpl", c.stage.c_str()), 1);
    const std::string bytes = ReadFile("r.rpl");
    // The 6 is check byte, goal flag and 4-byte count; the two 1s are the NULs after the strings.
    // The first case gives 4 + 16 + 2 + 6 + 216 = 244.
    EXPECT_EQ(bytes.size(), 4 + c.stage.size() + 1 + c.creator.size() + 1 + 6 + 36 * frames.size());
    EXPECT_EQ(bytes, ExpectedFile(frames, c.stage, c.creator, c.goal));

    ReplayHeader header;
    ASSERT_EQ(ReadReplayHeader("r.rpl", header), ReplayStatus::kOk);
    EXPECT_EQ(std::string(header.stage), c.stage);
    EXPECT_EQ(header.goal_flag, c.goal);
    EXPECT_EQ(header.count, static_cast<int32_t>(frames.size()));

    ReplayData play;
    ASSERT_EQ(play.LoadFile("r.rpl", 0), 1);
    EXPECT_EQ(play.goal_flag, c.goal);
    // A loaded buffer is exactly as large as the file's record count, with no room to spare.
    EXPECT_EQ(play.capacity, static_cast<int>(frames.size()));
    EXPECT_TRUE(PlaysFrames(play, frames));
  }
}

// The counts lie on and around the doublings at 4, 8, 16 and 32 records, where a record lost or
// copied twice is most likely to show.
TEST_F(ReplayTest, SaveHoldsEveryRecordAcrossDoublings) {
  const int counts[] = {3, 4, 5, 7, 8, 9, 12, 16, 17, 33};
  // One recording saved at every count: the lazy copy is finished by each save.
  ReplayData rec;
  ASSERT_EQ(rec.Create(4), 1);
  int recorded = 0;
  for (int n : counts) {
    SCOPED_TRACE("one recording, saved at " + std::to_string(n));
    // Appends just the new samples: going from 5 to 7 records samples 5 and 6.
    RecordSamples(rec, recorded, n);
    recorded = n;
    ASSERT_EQ(rec.SaveFile("d.rpl", "stage/st01/st01"), 1);
    EXPECT_EQ(ReadFile("d.rpl"), ExpectedFile(SampleFrames(n)));
  }
  // From 4 the buffer doubles at the 5th, 9th, 17th and 33rd record: 8, 16, 32, 64.
  EXPECT_EQ(rec.capacity, 64);
  // A fresh recording per count, saved once: records not yet copied lazily
  // are saved from the old buffer.
  for (int n : counts) {
    SCOPED_TRACE("fresh recording of " + std::to_string(n));
    ReplayData one;
    ASSERT_EQ(one.Create(4), 1);
    RecordSamples(one, 0, n);
    ASSERT_EQ(one.SaveFile("d.rpl", "stage/st01/st01"), 1);
    EXPECT_EQ(ReadFile("d.rpl"), ExpectedFile(SampleFrames(n)));
  }
  EXPECT_EQ(TimesShown(kGrowthFailed), 0);
}

// Reaching the limit stops the recording but keeps what was recorded: the extra record is dropped,
// one message is shown, and the run can still be saved and played.
TEST_F(ReplayTest, GrowthStopsAtTheRecordLimit) {
  ReplayData rec;
  ASSERT_EQ(rec.Create(262144), 1);
  RecordSamples(rec, 0, kReplayMaxRecords + 1);
  EXPECT_EQ(rec.failed, 1);
  EXPECT_EQ(rec.count, kReplayMaxRecords);
  EXPECT_EQ(TimesShown(kGrowthFailed), 1);
  RecordSamples(rec, 0, 5);  // still dropped, no second message
  EXPECT_EQ(TimesShown(kGrowthFailed), 1);

  ASSERT_EQ(rec.SaveFile("long.rpl", "stage/st01/st01"), 1);
  const std::vector<ReplayFrame> frames = SampleFrames(kReplayMaxRecords);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
  // mismatch.
  EXPECT_TRUE(ReadFile("long.rpl") == ExpectedFile(frames)) << "the saved run differs";
  ReplayData play;
  ASSERT_EQ(play.LoadFile("long.rpl", 0), 1);
  EXPECT_EQ(play.capacity, kReplayMaxRecords);
  EXPECT_TRUE(PlaysFrames(play, frames));

  // A new recording starts afresh in a buffer of the first size.
  rec.ResetForRecording();
  EXPECT_EQ(rec.failed, 0);
  EXPECT_EQ(rec.capacity, 262144);
  // A null old_records means no earlier buffer is still waiting to be copied into the current one.
  EXPECT_EQ(rec.old_records, nullptr);
  RecordSamples(rec, 0, 3);
  ASSERT_EQ(rec.SaveFile("short.rpl", "stage/st01/st01"), 1);
  EXPECT_EQ(ReadFile("short.rpl"), ExpectedFile(SampleFrames(3)));
}

TEST_F(ReplayTest, CreateKeepsTheSizeWithinOneAndTheLimit) {
  struct Case {
    int n;
    int capacity;
  };
  // Requests below 1 become 1 and requests above the limit become the limit; 36000 passes
  // unchanged.
  const Case cases[] = {{-5, 1}, {0, 1}, {1, 1}, {36000, 36000}, {kReplayMaxRecords + 1, kReplayMaxRecords}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ReplayData rec;
    ASSERT_EQ(rec.Create(c.n), 1);
    EXPECT_EQ(rec.capacity, c.capacity);
    // initial_capacity holds the adjusted size, not the requested one, since ResetForRecording
    // returns to it after growth.
    EXPECT_EQ(rec.initial_capacity, c.capacity);
    EXPECT_EQ(rec.count, 0);
    EXPECT_EQ(rec.old_records, nullptr);
  }
  // A one-record buffer grows like any other.
  ReplayData rec;
  rec.Create(0);
  // Five records make the buffer grow from 1 through 2 and 4 to 8.
  RecordSamples(rec, 0, 5);
  ASSERT_EQ(rec.SaveFile("g.rpl", "stage/st01/st01"), 1);
  EXPECT_EQ(ReadFile("g.rpl"), ExpectedFile(SampleFrames(5)));
}

TEST_F(ReplayTest, PlaybackNextRewindAndPeekFirst) {
  const std::vector<ReplayFrame> frames = SampleFrames(5);
  testsupport::ReplaySpec spec;
  spec.frames = frames;
  WriteFile("p.rpl", testsupport::MakeReplay(spec));
  ReplayData play;
  ASSERT_EQ(play.LoadFile("p.rpl", 0), 1);
  // After a load, count is 0 although five records are held; their number is in capacity.
  EXPECT_EQ(play.count, 0);

  Vec3 pos, rot;
  uint16_t held;
  // Peeking must not move the playback position: the full playback below still starts at record 0.
  play.PeekFirst(pos, rot, held);
  EXPECT_TRUE(replaytest::SameBits(pos.x, frames[0].position[0]) && replaytest::SameBits(rot.y, frames[0].rotation[1]));
  EXPECT_EQ(held, frames[0].held);

  EXPECT_TRUE(PlaysFrames(play, frames));  // in order, then 0
  Vec3 p, r;
  uint16_t h, pr, re;
  int32_t st;
  EXPECT_EQ(play.Next(p, r, h, pr, re, st), 0);  // stays at the end
  play.Rewind();
  EXPECT_TRUE(PlaysFrames(play, frames));
}

TEST_F(ReplayTest, RecordingContinuesInALoadedBuffer) {
  testsupport::ReplaySpec spec;
  spec.frames = SampleFrames(3);
  WriteFile("p.rpl", testsupport::MakeReplay(spec));
  ReplayData rec;
  // The load replaces this buffer with one of three records, but 100 stays the size to return to
  // later.
  ASSERT_EQ(rec.Create(100), 1);
  ASSERT_EQ(rec.LoadFile("p.rpl", 0), 1);
  FrameRecord* loaded = rec.records;
  rec.ResetForRecording();
  EXPECT_EQ(rec.records, loaded);  // the loaded buffer never grew: kept
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(rec.goal_flag, 0);

  // A ghost restart replays the loaded run from its first record.
  EXPECT_TRUE(PlaysFrames(rec, spec.frames));

  rec.ResetForRecording();
  std::vector<ReplayFrame> more = SampleFrames(20);
  // Moves the states to other values, 7 becoming 2007 for example, so a loaded record left in the
  // buffer would show in the saved file.
  for (ReplayFrame& f : more) f.state = 2000 + f.state % 1000;  // not the loaded records
  for (const ReplayFrame& f : more) RecordFrame(rec, f);
  EXPECT_EQ(rec.capacity, 24);  // 3 doubled three times
  ASSERT_EQ(rec.SaveFile("more.rpl", "stage/st01/st01"), 1);
  EXPECT_EQ(ReadFile("more.rpl"), ExpectedFile(more));

  // Having grown, the next recording returns to Create's size.
  rec.ResetForRecording();
  // The buffer goes back to 100, not to the 3 of the loaded file.
  EXPECT_EQ(rec.capacity, 100);
  EXPECT_EQ(rec.old_records, nullptr);
}

TEST_F(ReplayTest, EmptyObjectIsSafe) {
  ReplayData none;
  // Nonzero starting values prove that PeekFirst writes zeros when there is no record, rather than
  // leaving its outputs alone.
  Vec3 p{1, 1, 1}, r{1, 1, 1};
  uint16_t h = 7, pr, re;
  int32_t st;
  EXPECT_EQ(none.Next(p, r, h, pr, re, st), 0);
  none.PeekFirst(p, r, h);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(h, 0);
  // Recording without Create grows from one record.
  RecordSamples(none, 0, 3);
  ASSERT_EQ(none.SaveFile("e.rpl", "stage/st01/st01"), 1);
  EXPECT_EQ(ReadFile("e.rpl"), ExpectedFile(SampleFrames(3)));
  none.Release();
  EXPECT_EQ(none.records, nullptr);
  EXPECT_EQ(none.capacity, 0);
}

}  // namespace
