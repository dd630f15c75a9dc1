// RPL1 files: the header reader of the openers, LoadFile's refusals, and
// saves that fail without harming the file they would replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/replay_data.h"
#include "game/replay_test_util.h"
#include "support/headless_env.h"
#include "support/replay_writer.h"
#include "support/save_faults.h"
#include "support/temp_dir.h"

namespace {

using replaytest::PlaysFrames;
using replaytest::RecordSamples;
using replaytest::ReplayTest;
using replaytest::TimesShown;
using testsupport::ExpectEveryFaultFailsTheSave;
using testsupport::FileExists;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::ReplayField;
using testsupport::ReplaySpec;
using testsupport::SampleFrames;
using testsupport::SaveFault;
using testsupport::SaveUnderFileSizeLimit;
using testsupport::WriteFile;

// Builds replay files from a ReplaySpec, breaks or edits one detail, and checks how
// ReadReplayHeader, CheckReplayImage and LoadFile answer; the later tests make SaveFile fail
// instead. A spec becomes bytes through MakeReplay, is written into the test's folder and is then
// read back by the game code. The refusal fixture keeps a replay loaded throughout, and the save
// fixture keeps an old file on disk, so each failure is judged by its result and also by what it
// left alone. Messages pile up during a test, so repeated checks compare counts before and after.
ReplaySpec ValidSpec(int n = 4) {
  ReplaySpec spec;
  spec.frames = SampleFrames(n);
  return spec;
}

// The object every refusal must leave playing: a replay loaded before.
class ReplayRefusalTest : public ReplayTest {
 protected:
  // The base SetUp comes first because it prepares the folder and settings path used here. A
  // failed ASSERT in SetUp keeps the test body from running, so no test starts without the loaded
  // replay.
  void SetUp() override {
    ReplayTest::SetUp();
    good_ = ValidSpec(3);
    // Three records and a stage name of its own set this replay apart from the four-record files
    // that are refused later.
    good_.stage = "stage/good/good";
    WriteFile("good.rpl", testsupport::MakeReplay(good_));
    ASSERT_EQ(loaded_.LoadFile("good.rpl", 0), 1);
  }

  // LoadFile refuses `bytes`: 0, its message, the file untouched, the
  // earlier replay still playing from where it was.
  void ExpectRefused(const std::string& bytes, long offset = 0) {
    WriteFile("bad.rpl", bytes);
    // The message contains the file name and may already have been shown for earlier cases, so
    // only the increase by one counts.
    const int before = TimesShown("ReplayData::LoadFile/bad.rplが壊れています。");
    EXPECT_EQ(loaded_.LoadFile("bad.rpl", offset), 0);
    EXPECT_EQ(TimesShown("ReplayData::LoadFile/bad.rplが壊れています。"), before + 1);
    EXPECT_TRUE(ReadFile("bad.rpl") == bytes) << "the refused file changed";
    EXPECT_TRUE(PlaysFrames(loaded_, good_.frames));
    // The playback check ran to the end; rewinding puts the replay back at its start for the next
    // call.
    loaded_.Rewind();
  }

  // Describes what loaded_ holds, and so what it must still play after a refusal.
  ReplaySpec good_;
  ReplayData loaded_;
};

// Each case damages one valid four-record file. The header reader looks at the header and the file
// size, so a bad state or float still gives kOk there; CheckReplayImage also goes through the
// records and names the fault. LoadFile must refuse every one of them.
TEST_F(ReplayRefusalTest, EachBreakGivesItsStatus) {
  struct Case {
    std::string name;
    std::function<void(ReplaySpec&)> brk;
    ReplayStatus header;  // the header reader's answer
    ReplayStatus full;    // the full check's answer
  };
  using S = ReplayStatus;
  // The cut positions follow the layout of the valid file: magic at 0 to 3, stage at 4 to 19, name
  // at 20 and 21, check byte 22, goal flag 23, count 24 to 27. A cut at 10 is therefore inside the
  // stage string and one at 26 inside the count.
  std::vector<Case> cases = {
      {"wrong magic", [](ReplaySpec& s) { s.magic = "RPL2"; }, S::kNotRpl1, S::kNotRpl1},
      {"lower-case magic", [](ReplaySpec& s) { s.magic = "rpl1"; }, S::kNotRpl1, S::kNotRpl1},
      {"file of 3 bytes", [](ReplaySpec& s) { s.cut_at = 3; }, S::kNotRpl1, S::kNotRpl1},
      {"empty file", [](ReplaySpec& s) { s.cut_at = 0; }, S::kNotRpl1, S::kNotRpl1},
      {"stage of 256 bytes without NUL",
       [](ReplaySpec& s) {
         // A string may have 255 bytes before its NUL, so 256 bytes without one are the shortest
         // that must be refused.
         s.stage = std::string(256, 's');
         s.stage_terminated = false;
       },
       S::kStringNoNul, S::kStringNoNul},
      {"creator name of 256 bytes without NUL",
       [](ReplaySpec& s) {
         s.creator = std::string(256, 'c');
         s.creator_terminated = false;
       },
       S::kStringNoNul, S::kStringNoNul},
      {"file ends inside the stage string", [](ReplaySpec& s) { s.cut_at = 10; }, S::kHeaderCut, S::kHeaderCut},
      {"file ends inside the name", [](ReplaySpec& s) { s.creator = "abcdef"; s.cut_at = 4 + 16 + 3; },
       S::kHeaderCut, S::kHeaderCut},
      {"file ends inside the count", [](ReplaySpec& s) { s.cut_at = 26; }, S::kHeaderCut, S::kHeaderCut},
      {"count 0", [](ReplaySpec& s) { s.count = 0; s.frames.clear(); }, S::kCountBelowOne, S::kCountBelowOne},
      {"count -1", [](ReplaySpec& s) { s.count = -1; }, S::kCountBelowOne, S::kCountBelowOne},
      {"count whose 36 x n wraps to 32 bits",
       [](ReplaySpec& s) { s.count = std::numeric_limits<int32_t>::min(); }, S::kCountBelowOne,
       S::kCountBelowOne},
      {"count over the limit", [](ReplaySpec& s) { s.count = kReplayMaxRecords + 1; }, S::kCountOverLimit,
       S::kCountOverLimit},
      {"count 0x71C71C72 (36 x n wraps to 8)", [](ReplaySpec& s) { s.count = 0x71C71C72; },
       S::kCountOverLimit, S::kCountOverLimit},
      {"count one more than the records", [](ReplaySpec& s) { s.count = 5; }, S::kSizeMismatch,
       S::kSizeMismatch},
      {"count one less than the records", [](ReplaySpec& s) { s.count = 3; }, S::kSizeMismatch,
       S::kSizeMismatch},
      {"trailing bytes", [](ReplaySpec& s) { s.trailing = "x"; }, S::kSizeMismatch, S::kSizeMismatch},
      {"last record cut short", [](ReplaySpec& s) { s.cut_at = 28 + 36 * 4 - 1; }, S::kSizeMismatch,
       S::kSizeMismatch},
      {"state -2", [](ReplaySpec& s) { s.frames[2].state = -2; }, S::kOk, S::kBadState},
      {"state 4000", [](ReplaySpec& s) { s.frames[0].state = 4000; }, S::kOk, S::kBadState},
      {"state INT32_MIN", [](ReplaySpec& s) { s.frames[3].state = std::numeric_limits<int32_t>::min(); }, S::kOk,
       S::kBadState},
  };
  // Near 1e7 neighbouring floats are 1 apart, so 1.0000001e7f is 10000001, the first value beyond
  // the bound. NaN is listed because every ordered comparison with it is false, so it can slip
  // through a check written as "too small or too large".
  const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0000001e7f, -3e38f};
  const ReplayField fields[] = {ReplayField::kPosX, ReplayField::kPosY, ReplayField::kPosZ,
                                ReplayField::kRotX, ReplayField::kRotY, ReplayField::kRotZ};
  for (ReplayField f : fields)
    for (float v : bad_values) {
      // The record varies with the field, so a check that looks at one record alone would not
      // pass; % 4 stays within ValidSpec's four records.
      const int record = static_cast<int>(f) % 4;
      cases.push_back({std::string(testsupport::ReplayFieldName(f)) + " of record " + std::to_string(record) +
                           " = " + std::to_string(v),
                       [f, v, record](ReplaySpec& s) { testsupport::FrameField(s.frames[record], f) = v; },
                       S::kOk, S::kBadNumber});
    }
  // Structural faults come before the check byte: a wrong check byte on a
  // broken file still names the break.
  cases.push_back({"trailing bytes and a wrong check byte",
                   [](ReplaySpec& s) {
                     s.trailing = "zz";
                     // The name " " sums to 0x20, so 0x21 is wrong, yet the expected answer stays
                     // kSizeMismatch.
                     s.check_byte = 0x21;
                   },
                   S::kSizeMismatch, S::kSizeMismatch});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh valid spec, so breaks do not add up.
    ReplaySpec spec = ValidSpec();
    c.brk(spec);
    const std::string bytes = testsupport::MakeReplay(spec);
    WriteFile("bad.rpl", bytes);
    ReplayHeader header;
    EXPECT_EQ(ReadReplayHeader("bad.rpl", header), c.header) << ReplayStatusName(ReadReplayHeader("bad.rpl", header));
    // The full check works on bytes in memory, while the header reader above opened the file; both
    // see the same content.
    EXPECT_EQ(CheckReplayImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), header), c.full)
        << ReplayStatusName(CheckReplayImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), header));
    ExpectRefused(bytes);
  }
}

// A two-record file has 28 + 72 = 100 bytes, so cuts 0 to 99 are tried one after another.
TEST_F(ReplayRefusalTest, EveryCutOfTheFileIsRefused) {
  const ReplaySpec spec = ValidSpec(2);
  const std::string whole = testsupport::MakeReplay(spec);
  const size_t records = testsupport::ReplayRecordsOffset(spec);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string bytes = whole.substr(0, cut);
    WriteFile("bad.rpl", bytes);
    // Below 4 bytes the magic is incomplete; from 4 to 27 the header is; from 28 on the header can
    // be read, but the size does not fit its count. A cut at exactly 28 is already a size
    // mismatch.
    const ReplayStatus want = cut < 4         ? ReplayStatus::kNotRpl1
                              : cut < records ? ReplayStatus::kHeaderCut
                                              : ReplayStatus::kSizeMismatch;
    ReplayHeader header;
    EXPECT_EQ(ReadReplayHeader("bad.rpl", header), want);
    ExpectRefused(bytes);
  }
}

// A wrong check byte gets its own status from the header reader, but LoadFile still loads the file
// without a message. Whoever opens the file has to look at the status and decide.
TEST_F(ReplayRefusalTest, WrongCheckByteIsLeftToTheOpeners) {
  ReplaySpec spec = ValidSpec();
  spec.check_byte = 0x21;  // the name " " sums to 0x20
  WriteFile("id.rpl", testsupport::MakeReplay(spec));
  ReplayHeader header;
  EXPECT_EQ(ReadReplayHeader("id.rpl", header), ReplayStatus::kWrongCheckByte);
  EXPECT_FALSE(header.name_sum_ok);
  // The remaining fields are filled in even though the status is not kOk.
  EXPECT_TRUE(header.size_ok);
  EXPECT_EQ(header.check_byte, 0x21);
  const size_t alerts = replaytest::AlertCount();
  ReplayData play;
  ASSERT_EQ(play.LoadFile("id.rpl", 0), 1);
  EXPECT_EQ(replaytest::AlertCount(), alerts);  // the reader shows nothing
  EXPECT_TRUE(PlaysFrames(play, spec.frames));
}

TEST_F(ReplayRefusalTest, HeaderReaderFillsWhatTheOpenersNeed) {
  ReplaySpec spec = ValidSpec(2);
  spec.stage = "stage\\st03\\st03";
  spec.creator = "\x83\x65\x83\x58\x83\x67";
  spec.goal_flag = 2;  // any nonzero byte counts as a cleared run
  WriteFile("h.rpl", testsupport::MakeReplay(spec));
  ReplayHeader h;
  ASSERT_EQ(ReadReplayHeader("h.rpl", h), ReplayStatus::kOk);
  EXPECT_STREQ(h.stage, "stage\\st03\\st03");
  EXPECT_STREQ(h.creator_name, spec.creator.c_str());
  EXPECT_EQ(h.check_byte, 0xAD);
  EXPECT_TRUE(h.name_sum_ok);
  // The byte is passed on as stored, not reduced to 1.
  EXPECT_EQ(h.goal_flag, 2);
  EXPECT_EQ(h.count, 2);
  // Here the name takes 7 bytes with its NUL, so the goal flag is at 4 + 16 + 7 + 1 = 28, and the
  // records begin 5 bytes later at 33, after the flag and the count.
  EXPECT_EQ(h.goal_offset, static_cast<int64_t>(testsupport::ReplayGoalOffset(spec)));
  EXPECT_EQ(h.records_offset, static_cast<int64_t>(testsupport::ReplayRecordsOffset(spec)));
  EXPECT_TRUE(h.size_ok);

  // A file of the right size but announcing more records says so.
  spec.count = 3;
  WriteFile("h.rpl", testsupport::MakeReplay(spec));
  EXPECT_EQ(ReadReplayHeader("h.rpl", h), ReplayStatus::kSizeMismatch);
  EXPECT_FALSE(h.size_ok);
  // The announced count is reported even when the size contradicts it.
  EXPECT_EQ(h.count, 3);

  EXPECT_EQ(ReadReplayHeader("missing.rpl", h), ReplayStatus::kCannotOpen);
}

// LoadFile takes 0 or exactly the goal flag's offset, which is 23 for this file; 22, 24 and -1 are
// refused although the file itself is valid.
TEST_F(ReplayRefusalTest, OffsetMustBeTheOneAfterTheCheckByte) {
  const ReplaySpec spec = ValidSpec(3);
  const std::string bytes = testsupport::MakeReplay(spec);
  const long goal = static_cast<long>(testsupport::ReplayGoalOffset(spec));
  ExpectRefused(bytes, goal + 1);
  ExpectRefused(bytes, goal - 1);
  ExpectRefused(bytes, -1);
  ReplayData play;
  // ExpectRefused left these same valid bytes in bad.rpl, so only the offset differs from the
  // refused calls.
  ASSERT_EQ(play.LoadFile("bad.rpl", goal), 1);  // the offset the header reader gives
  EXPECT_TRUE(PlaysFrames(play, spec.frames));
  // With a good offset the rest of the file is still checked.
  ReplaySpec broken = ValidSpec(3);
  broken.frames[1].position[1] = std::numeric_limits<float>::quiet_NaN();
  ExpectRefused(testsupport::MakeReplay(broken), goal);
}

TEST_F(ReplayRefusalTest, AcceptedEdgesLoad) {
  struct Case {
    const char* name;
    std::function<void(ReplaySpec&)> edit;
  };
  const Case cases[] = {
      {"reserved 0xFFFF is ignored", [](ReplaySpec& s) { s.frames[1].reserved = 0xFFFF; }},
      {"states -1 and 3999", [](ReplaySpec& s) { s.frames[0].state = -1; s.frames[3].state = 3999; }},
      {"values at +-1e7", [](ReplaySpec& s) { s.frames[2].position[0] = -1e7f; s.frames[2].rotation[2] = 1e7f; }},
      {"one record", [](ReplaySpec& s) { s.frames.resize(1); }},
      {"255-byte stage and name", [](ReplaySpec& s) { s.stage = std::string(255, 'a'); s.creator = std::string(255, 'b'); }},
      {"empty stage and name", [](ReplaySpec& s) { s.stage.clear(); s.creator.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaySpec spec = ValidSpec();
    c.edit(spec);
    WriteFile("ok.rpl", testsupport::MakeReplay(spec));
    ReplayData play;
    ASSERT_EQ(play.LoadFile("ok.rpl", 0), 1);
    std::vector<testsupport::ReplayFrame> want = spec.frames;
    // Playback does not compare the reserved field; it is cleared here for the byte comparison of
    // the saved copy below.
    for (auto& f : want) f.reserved = 0;
    EXPECT_TRUE(PlaysFrames(play, want));
    // Saved again, the reserved field is 0.
    ASSERT_EQ(play.SaveFile("again.rpl", spec.stage.c_str()), 1);
    ReplaySpec resaved = spec;
    // The creator is not carried over from the loaded file: a save takes it from game.ini, and
    // without one it is a single blank.
    resaved.creator = " ";
    resaved.frames = want;
    EXPECT_EQ(ReadFile("again.rpl"), testsupport::MakeReplay(resaved));
  }
}

TEST_F(ReplayTest, LoadFileOfAMissingFileReports) {
  ReplayData play;
  EXPECT_EQ(play.LoadFile("none.rpl", 0), 0);
  EXPECT_EQ(TimesShown("ReplayData::LoadFile/ファイルを開くのに失敗"), 1);
  // The failure goes to the error log as well as to the dialog.
  EXPECT_NE(ReadFile("error.txt").find("ReplayData::LoadFile/ファイルを開くのに失敗"), std::string::npos);
}

// ---- failed saves keep the old file ----

class ReplaySaveFailureTest : public ReplayTest {
 protected:
  // The old file has 2 records and the recording 20, so even a partly replaced file would differ.
  // Starting from 8, the recording has grown twice before the first save.
  void SetUp() override {
    ReplayTest::SetUp();
    old_ = testsupport::MakeReplay(ValidSpec(2));
    WriteFile("keep.rpl", old_);
    ASSERT_EQ(rec_.Create(8), 1);
    RecordSamples(rec_, 0, 20);
  }
  // Run after a failed save: the target must be unchanged and the temporary file gone.
  void ExpectOldFileKept() {
    EXPECT_TRUE(ReadFile("keep.rpl") == old_) << "the old replay changed";
    EXPECT_FALSE(FileExists("keep.rpl.tmp"));
  }
  std::string old_;
  ReplayData rec_;
};

TEST_F(ReplaySaveFailureTest, InjectedFaults) {
  // Each fault hits a different step of the save. Ten bytes end inside the 28-byte header; 28 + 36
  // * 5 + 3 = 211 bytes end 3 bytes into the sixth record. A refused rename gives the same message
  // as a failed write, and the messages name the target, not the temporary file.
  const SaveFault cases[] = {
      {"temporary file cannot be created",
       [] { Headless().files.FailOpen("keep.rpl.tmp", plat::OpenMode::WriteBinary); }, "keep.rplを開くのに失敗"},
      {"disk full in the header", [] { Headless().files.FailWriteAfter("keep.rpl.tmp", 10); },
       "keep.rplの書き込みに失敗"},
      {"disk full in the records", [] { Headless().files.FailWriteAfter("keep.rpl.tmp", 28 + 36 * 5 + 3); },
       "keep.rplの書き込みに失敗"},
      {"rename refused", [] { Headless().files.FailRename("keep.rpl.tmp"); }, "keep.rplの書き込みに失敗"},
  };
  const auto save = [this] { return rec_.SaveFile("keep.rpl", "stage/st01/st01"); };
  ExpectEveryFaultFailsTheSave(cases, save, [this] { ExpectOldFileKept(); });
  // The recording is intact: a later save succeeds.
  Headless().files.Reset();
  // The reset above removes the injected faults, so this save shows that the failures cost the
  // recording nothing.
  ASSERT_EQ(rec_.SaveFile("keep.rpl", "stage/st01/st01"), 1);
  EXPECT_EQ(ReadFile("keep.rpl"), replaytest::ExpectedFile(SampleFrames(20)));
  EXPECT_FALSE(FileExists("keep.rpl.tmp"));
}

TEST_F(ReplaySaveFailureTest, StageStringTooLongIsNotSaved) {
  // 256 bytes are one more than the reader accepts before a NUL, so such a file could not be
  // loaded again; the save is refused and reported as a failed write.
  EXPECT_EQ(rec_.SaveFile("keep.rpl", std::string(256, 's').c_str()), 0);
  EXPECT_EQ(TimesShown("keep.rplの書き込みに失敗"), 1);
  ExpectOldFileKept();
}

// A folder already has the target's name. The save must report failure, leave the folder a folder
// and remove its temporary file.
TEST_F(ReplaySaveFailureTest, TargetIsAFolder) {
  ASSERT_EQ(mkdir("folder.rpl", 0755), 0);
  EXPECT_EQ(rec_.SaveFile("folder.rpl", "stage/st01/st01"), 0);
  EXPECT_EQ(TimesShown("folder.rplの書き込みに失敗"), 1);
  struct stat st;
  ASSERT_EQ(stat("folder.rpl", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(FileExists("folder.rpl.tmp"));
}

using ReplaySaveFailureDeathTest = ReplaySaveFailureTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why the fixture
// has this alias.
TEST_F(ReplaySaveFailureDeathTest, FileSizeLimitFailsTheWrite) {
  // Root ignores permissions, so the write is made to fail by a file size
  // limit, in a child process (EFBIG once SIGXFSZ is ignored).
  const auto save = [this] { return rec_.SaveFile("keep.rpl", "stage/st01/st01"); };
  // The recording needs 28 + 36 * 20 = 748 bytes, so a limit of 100 stops it partway. The save
  // runs in the child, and exit code 0 is what the parent waits for.
  EXPECT_EXIT(SaveUnderFileSizeLimit(100, save, "keep.rplの書き込みに失敗"), ::testing::ExitedWithCode(0), "");
  ExpectOldFileKept();
  // Dialogs shown in the child stay in the child's memory, but files are shared, so the parent
  // looks for the message in the log.
  EXPECT_NE(ReadFile("error.txt").find("keep.rplの書き込みに失敗"), std::string::npos);
}

}  // namespace
