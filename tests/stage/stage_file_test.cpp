// StageFile: the stage list, game.sav, the flags, and saves that fail
// without harming the file they would replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "stage/stage_file.h"
#include "support/headless_env.h"
#include "support/save_faults.h"
#include "support/save_writer.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ExpectEveryFaultFailsTheSave;
using testsupport::FileExists;
using testsupport::Headless;
using testsupport::LongStagePath;
using testsupport::MakeGameSav;
using testsupport::MakeStageList;
using testsupport::ReadFile;
using testsupport::SampleSaveRecord;
using testsupport::SaveFault;
using testsupport::SaveRecordSpec;
using testsupport::SaveSpec;
using testsupport::SaveUnderFileSizeLimit;
using testsupport::StageListSpec;
using testsupport::TimesShown;
using testsupport::WriteFile;

constexpr const char* kListPath = "system/stage_set.txt";
// The expected texts must match the shown ones, so a change of wording in StageFile has to be made
// here too.
constexpr const char* kWrongType = "StageFile::LoadBestScore/ファイルタイプが違います。";
constexpr const char* kCountMismatch = "StageFile::LoadBestScore/ステージ数が合いません。";
constexpr const char* kLineTooLong = "GetLinefが領域を越えました。";

// Reads the names through GetStageFileName instead of the names field, so each comparison of a
// list also tests the copy into a caller's buffer of kStageNameBytes.
std::vector<std::string> Names(const StageFile& f) {
  std::vector<std::string> out;
  for (int i = 0; i < f.count; ++i) {
    char name[kStageNameBytes];
    f.GetStageFileName(i, name);
    out.emplace_back(name);
  }
  return out;
}

::testing::AssertionResult SameRecord(const StageRecord& got, const SaveRecordSpec& want) {
  // The reserved bytes count as well: they carry no meaning here but have to survive loading and
  // saving.
  if (got.best_time == want.best_time && got.best_score == want.best_score && got.cleared == want.cleared &&
      got.complete == want.complete && got.reserved[0] == want.reserved[0] && got.reserved[1] == want.reserved[1])
    return ::testing::AssertionSuccess();
  // The casts to int make the byte fields print as numbers, not as characters.
  return ::testing::AssertionFailure() << "record " << got.best_time << "/" << got.best_score << "/"
                                       << int(got.cleared) << "/" << int(got.complete) << "/"
                                       << int(got.reserved[0]) << "/" << int(got.reserved[1]);
}

const std::vector<std::string> kThree = {"stage/s1/s1", "stage/s2/s2", "stage/s3/s3"};

class StageFileTest : public testsupport::TempDirTest {
 protected:
  // Replaces the list file only. A StageFile that is already loaded keeps its old list until Load
  // is called again.
  void WriteList(const std::vector<std::string>& paths) {
    StageListSpec spec;
    spec.paths = paths;
    WriteFile(kListPath, MakeStageList(spec));
  }
};

// The number on the first line is an upper limit, not a promise: loading ends at that many paths
// or at the end of the file, whichever comes first. A count of 3 over two lines gives 2 stages,
// and 99999999999 gives 2 as well, while 0, -5 and abc give none. All of these succeed without a
// message.
TEST_F(StageFileTest, StageListTable) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<std::string> stages;
    const char* message;  // nullptr: none
  };
  const std::vector<std::string> two = {"stage/a/a", "stage/b/b"};
  // 255 bytes is the longest path that loads. One byte more makes Load return 0 with an empty
  // list, even when a good path came before it.
  const std::string p255 = LongStagePath(255);
  const Case cases[] = {
      {"LF", "2\nstage/a/a\nstage/b/b\n", 1, two, nullptr},
      {"CR LF", MakeStageList({}, two, true, true), 1, two, nullptr},
      {"last line without line end", MakeStageList({}, two, false, false), 1, two, nullptr},
      {"CR LF, last line without line end", MakeStageList({}, two, true, false), 1, two, nullptr},
      {"count 3 with two lines", MakeStageList("3", two, false, true), 1, two, nullptr},
      {"count 1 with two lines", MakeStageList("1", two, false, true), 1, {"stage/a/a"}, nullptr},
      {"count 0", MakeStageList("0", two, false, true), 1, {}, nullptr},
      {"count -5", MakeStageList("-5", two, false, true), 1, {}, nullptr},
      {"count abc", MakeStageList("abc", two, false, true), 1, {}, nullptr},
      {"count of ten digits", MakeStageList("99999999999", two, false, true), 1, two, nullptr},
      {"empty file", "", 1, {}, nullptr},
      {"255-byte path", MakeStageList({}, {"stage/a/a", p255}, false, true), 1, {"stage/a/a", p255}, nullptr},
      {"255-byte path as the last line", MakeStageList({}, {p255}, false, false), 1, {p255}, nullptr},
      {"256-byte path", MakeStageList({}, {"stage/a/a", LongStagePath(256)}, false, true), 0, {}, kLineTooLong},
      {"256-byte path as the last line", MakeStageList({}, {LongStagePath(256)}, false, false), 0, {}, kLineTooLong},
      {"600-byte path", MakeStageList({}, {LongStagePath(600), "stage/b/b"}, true, true), 0, {}, kLineTooLong},
      {"over-long line past the count is not read", MakeStageList("1", {"stage/a/a", LongStagePath(400)}, false, true), 1,
       {"stage/a/a"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages are counted per row, so those of the row before must go.
    Headless().dialogs.Reset();
    WriteFile(kListPath, c.text);
    StageFile f;
    EXPECT_EQ(f.Load(kListPath), c.result);
    EXPECT_EQ(Names(f), c.stages);
    // count is the number of paths really read, which can be lower than the number in the file.
    EXPECT_EQ(f.count, static_cast<int>(c.stages.size()));
    EXPECT_EQ(Headless().dialogs.Shown().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(TimesShown(c.message), 1);
    }
    for (int i = 0; i < f.count; ++i) {  // every stage starts fresh without a game.sav
      EXPECT_EQ(f.records[i].best_time, kNoBestTime);
      EXPECT_EQ(f.records[i].cleared, 0);
    }
  }
}

TEST_F(StageFileTest, MissingListIsReportedAndLeavesTheObjectEmpty) {
  WriteList(kThree);
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  ASSERT_EQ(f.count, 3);
  // The failure must not leave the three old stages in place: count, names and records are checked
  // together because the loops over stages rely on count alone.
  EXPECT_EQ(f.Load("system/none.txt"), 0);  // a list held before is freed
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.names, nullptr);
  EXPECT_EQ(f.records, nullptr);
  EXPECT_EQ(TimesShown("system/none.txtが見つかりません。"), 1);
  // Loading again replaces the list.
  WriteList({"stage/x/x"});
  ASSERT_EQ(f.Load(kListPath), 1);
  EXPECT_EQ(Names(f), std::vector<std::string>{"stage/x/x"});
}

// No path is normalised: a backslash, another letter case, a shorter prefix or a trailing space
// each make a different name, and the answer is then -1.
TEST_F(StageFileTest, FindStageComparesBytesExactly) {
  WriteList(kThree);
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  struct Case {
    const char* path;
    int index;
  };
  const Case cases[] = {
      {"stage/s1/s1", 0}, {"stage/s3/s3", 2}, {"stage\\s1\\s1", -1}, {"Stage/s1/s1", -1},
      {"stage/S2/s2", -1}, {"stage/s1/s", -1}, {"stage/s1/s1 ", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(f.FindStage(c.path), c.index);
  }
  // A null path is a valid question with the answer -1, and so is any path asked of an object that
  // never loaded a list.
  EXPECT_EQ(f.FindStage(nullptr), -1);
  StageFile empty;
  EXPECT_EQ(empty.FindStage("stage/s1/s1"), -1);
  EXPECT_EQ(empty.FindStage(""), -1);
}

TEST_F(StageFileTest, GetStageFileNameOutOfRange) {
  WriteList(kThree);
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  // 3 is the first index past the three stages, -1 the first below them.
  for (int n : {3, -1, 1000}) {
    SCOPED_TRACE(n);
    char name[kStageNameBytes];
    // Filled with x beforehand, so the empty string can only come from the call itself. A caller
    // may use the buffer even after a bad index.
    std::memset(name, 'x', sizeof name);
    f.GetStageFileName(n, name);
    EXPECT_STREQ(name, "");
  }
  // One message for each of the three bad indices.
  EXPECT_EQ(TimesShown("StageFile::GetStageFileName/ステージ数を越えています。"), 3);
}

// A file that ends early is accepted and its whole records are kept, while a wrong magic or an n
// outside 0 to count refuses the file and leaves every record fresh. Load then returns 0 but keeps
// the stage list.
TEST_F(StageFileTest, GameSavTable) {
  struct Case {
    const char* name;
    std::function<std::string()> sav;  // nullptr: no file
    int result;
    int records_read;                   // records taken from the file (the rest fresh)
    const char* message;
  };
  // Builds the bytes of a game.sav. An empty n leaves the header with the real number of records,
  // and an empty cut leaves the file whole; a given n can contradict the records that follow.
  auto sav = [](int n_records, std::optional<int32_t> n, std::optional<size_t> cut, std::string magic = "GCFG") {
    SaveSpec s;
    s.magic = std::move(magic);
    for (int k = 0; k < n_records; ++k) s.records.push_back(SampleSaveRecord(k));
    s.n = n;
    s.cut_at = cut;
    return MakeGameSav(s);
  };
  // The header takes 8 bytes, magic and n, and each record 12. The cut at 8 + 12 * 2 + 5 = 37 thus
  // leaves two whole records and 5 bytes of the third, which is dropped. A cut at 4 or 6 leaves no
  // complete n and counts as no records, but an empty file lacks even the magic and is refused.
  const Case cases[] = {
      {"missing", nullptr, 1, 0, nullptr},
      {"n = count", [&] { return sav(3, {}, {}); }, 1, 3, nullptr},
      {"n below count", [&] { return sav(2, {}, {}); }, 1, 2, nullptr},
      {"n = 0", [&] { return sav(0, {}, {}); }, 1, 0, nullptr},
      {"n above count", [&] { return sav(4, {}, {}); }, 0, 0, kCountMismatch},
      {"n = -1", [&] { return sav(3, -1, {}); }, 0, 0, kCountMismatch},
      {"n = INT32_MIN", [&] { return sav(0, INT32_MIN, {}); }, 0, 0, kCountMismatch},
      {"wrong magic", [&] { return sav(3, {}, {}, "GCFH"); }, 0, 0, kWrongType},
      {"empty file", [&] { return std::string(); }, 0, 0, kWrongType},
      {"magic only", [&] { return sav(3, {}, 4); }, 1, 0, nullptr},
      {"cut inside n", [&] { return sav(3, {}, 6); }, 1, 0, nullptr},
      {"cut inside the third record", [&] { return sav(3, {}, 8 + 12 * 2 + 5); }, 1, 2, nullptr},
      {"cut after the first record", [&] { return sav(3, {}, 8 + 12); }, 1, 1, nullptr},
      {"trailing bytes after n records", [&] { return sav(3, {}, {}) + "extra"; }, 1, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    // Every row starts without a game.sav, so the rows do not depend on their order.
    std::remove("game.sav");
    std::string bytes;
    if (c.sav) {
      bytes = c.sav();
      WriteFile("game.sav", bytes);
    }
    WriteList(kThree);
    StageFile f;
    // Load reads the list and then game.sav, so its result also covers the saved records.
    EXPECT_EQ(f.Load(kListPath), c.result);
    EXPECT_EQ(Names(f), kThree);  // the list stays loaded even when game.sav is refused
    EXPECT_EQ(Headless().dialogs.Shown().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(TimesShown(c.message), 1);
    }
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // Stages beyond the records read must equal a default record, not hold leftovers.
      EXPECT_TRUE(SameRecord(f.records[i], i < c.records_read ? SampleSaveRecord(i) : SaveRecordSpec{}));
    }
    if (c.sav) {
      // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
      EXPECT_TRUE(ReadFile("game.sav") == bytes) << "reading changed game.sav";
    }
    // Comes after the message count above, since a refused file may be reported a second time
    // here.
    EXPECT_EQ(f.LoadBestScore("game.sav"), c.result);  // the same answer when read again
  }
}

TEST_F(StageFileTest, SaveWritesEveryStageAndReservedBytesAsRead) {
  SaveSpec s;
  SaveRecordSpec first = SampleSaveRecord(0);
  first.reserved[0] = 0xEF;  // 0xBEEF little-endian
  first.reserved[1] = 0xBE;
  // Two records for a list of three stages: the third starts fresh in memory and reaches the file
  // only through the save.
  s.records = {first, SampleSaveRecord(1)};
  WriteFile("game.sav", MakeGameSav(s));
  WriteList(kThree);
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  f.SetCleared(2);
  f.SetComplete(2);
  ASSERT_EQ(f.SaveBestScore(), 1);
  SaveSpec want;
  SaveRecordSpec third;  // fresh, then flagged
  third.cleared = 1;
  third.complete = 1;
  want.records = {first, SampleSaveRecord(1), third};
  // The whole file is compared, so n must have grown from 2 to 3 and the reserved bytes must be
  // back in their places.
  EXPECT_EQ(ReadFile("game.sav"), MakeGameSav(want));
  // The save writes to game.sav.tmp and then renames it, so nothing may remain under that name.
  EXPECT_FALSE(FileExists("game.sav.tmp"));

  StageFile again;
  ASSERT_EQ(again.Load(kListPath), 1);
  EXPECT_TRUE(SameRecord(again.records[0], first));
  EXPECT_TRUE(SameRecord(again.records[2], third));
}

TEST_F(StageFileTest, FlagsOutsideTheListChangeNothing) {
  WriteList(kThree);
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  // Both edges of the range 0 to 2 and values far away from it, where an unchecked index would
  // write outside the records.
  for (int n : {-1, 3, 4, 1 << 20, INT32_MIN}) {
    f.SetCleared(n);
    f.SetComplete(n);
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameRecord(f.records[i], SaveRecordSpec{}));
  // The two flags are independent: setting one leaves the other at 0, in both directions.
  f.SetCleared(1);
  EXPECT_EQ(f.records[1].cleared, 1);
  EXPECT_EQ(f.records[1].complete, 0);
  f.SetComplete(0);
  EXPECT_EQ(f.records[0].complete, 1);
  EXPECT_EQ(f.records[0].cleared, 0);

  StageFile empty;  // no list at all: any index is outside
  empty.SetCleared(0);
  empty.SetComplete(0);
  EXPECT_EQ(empty.count, 0);
}

TEST_F(StageFileTest, EmptyListSavesAnEmptyFile) {
  WriteFile(kListPath, "0\n");
  StageFile f;
  ASSERT_EQ(f.Load(kListPath), 1);
  ASSERT_EQ(f.SaveBestScore(), 1);
  // Even with no stages a valid file is written, the 8-byte header with n = 0.
  EXPECT_EQ(ReadFile("game.sav"), MakeGameSav(SaveSpec{}));
  // A game.sav with records refuses an empty list.
  SaveSpec one;
  one.records = {SampleSaveRecord(0)};
  WriteFile("game.sav", MakeGameSav(one));
  // n = 1 is above count = 0, the same rule that refuses four records for three stages.
  EXPECT_EQ(f.Load(kListPath), 0);
  EXPECT_EQ(TimesShown(kCountMismatch), 1);
}

// ---- failed saves keep the old game.sav ----

class SaveFailureTest : public StageFileTest {
 protected:
  // Leaves a good file on disk and one changed score in memory. The difference matters: a save
  // that touched the old file would show up in its bytes, and one that reloaded it would lose the
  // 4242.
  void SetUp() override {
    StageFileTest::SetUp();
    SaveSpec s;
    s.records = {SampleSaveRecord(0), SampleSaveRecord(1), SampleSaveRecord(2)};
    old_ = MakeGameSav(s);
    WriteFile("game.sav", old_);
    WriteList(kThree);
    ASSERT_EQ(f_.Load(kListPath), 1);
    f_.records[0].best_score = 4242;  // in memory only
  }
  // What has to hold after any failed save: the old file byte for byte, no temporary file, and the
  // unsaved score still in memory for another try.
  void ExpectKept() {
    EXPECT_TRUE(ReadFile("game.sav") == old_) << "the old game.sav changed";
    EXPECT_FALSE(FileExists("game.sav.tmp"));
    EXPECT_EQ(f_.records[0].best_score, 4242);  // the records in memory stay
  }
  std::string old_;
  StageFile f_;
};

TEST_F(SaveFailureTest, InjectedFaults) {
  // One fault for each stage of a save. Byte 6 lies inside the 8-byte header, and 8 + 12 + 4 = 24
  // lies 4 bytes into the second record. In the last row the temporary file is complete and only
  // the rename fails, which is reported with the same message as a failed write.
  const SaveFault cases[] = {
      {"cannot create", [] { Headless().files.FailOpen("game.sav.tmp", plat::OpenMode::WriteBinary); },
       "StageFile::SaveBestScore/ファイルを開くのに失敗"},
      {"disk full in the header", [] { Headless().files.FailWriteAfter("game.sav.tmp", 6); },
       "StageFile::SaveBestScore/ファイルの書き込みに失敗"},
      {"disk full in the second record", [] { Headless().files.FailWriteAfter("game.sav.tmp", 8 + 12 + 4); },
       "StageFile::SaveBestScore/ファイルの書き込みに失敗"},
      {"rename refused", [] { Headless().files.FailRename("game.sav*"); },
       "StageFile::SaveBestScore/ファイルの書き込みに失敗"},
  };
  ExpectEveryFaultFailsTheSave(cases, [this] { return f_.SaveBestScore(); }, [this] { ExpectKept(); });
  // Takes the injected faults away, so the next save meets a working file system.
  Headless().files.Reset();
  ASSERT_EQ(f_.SaveBestScore(), 1);  // play went on; the next save works
  // The new file carries the 4242, so it must differ from the old one.
  EXPECT_NE(ReadFile("game.sav"), old_);
}

TEST_F(SaveFailureTest, TargetIsAFolder) {
  ASSERT_EQ(std::remove("game.sav"), 0);
  // A file cannot be renamed over a folder, so this save fails at its last step without any
  // injected fault.
  ASSERT_EQ(mkdir("game.sav", 0755), 0);
  EXPECT_EQ(f_.SaveBestScore(), 0);
  EXPECT_EQ(TimesShown("StageFile::SaveBestScore/ファイルの書き込みに失敗"), 1);
  struct stat st;
  ASSERT_EQ(stat("game.sav", &st), 0);
  // The folder must not be removed to make room for the file.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(FileExists("game.sav.tmp"));
}

using SaveFailureDeathTest = SaveFailureTest;

TEST_F(SaveFailureDeathTest, FileSizeLimitFailsTheWrite) {
  // Root ignores permissions: a file size limit in a child process makes the
  // write fail (EFBIG with SIGXFSZ ignored).
  const auto save = [this] { return f_.SaveBestScore(); };
  // EXPECT_EXIT runs the save in a child process, so the size limit does not touch this one. 20
  // bytes hold the header and one record, 8 + 12, while the full file needs 8 + 3 * 12 = 44, so
  // the write breaks off at the second record.
  EXPECT_EXIT(SaveUnderFileSizeLimit(20, save, "StageFile::SaveBestScore/ファイルの書き込みに失敗"),
              ::testing::ExitedWithCode(0), "");
  // Checked in the parent: the child worked in the same folder, so damage done by its failed save
  // would be visible here.
  EXPECT_TRUE(ReadFile("game.sav") == old_);
  EXPECT_FALSE(FileExists("game.sav.tmp"));
}

}  // namespace
