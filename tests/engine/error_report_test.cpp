// Error reporting: the two line formats, appends, an unwritable error.txt and
// reports from worker threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/error_report.h"
#include "platform/last_error.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Headless;
using testsupport::ReadFile;

class ErrorReportTest : public testsupport::TempDirTest {};

TEST_F(ErrorReportTest, LineFormats) {
  struct Case {
    const char* name;
    const char* last_error;
    // A lambda without captures converts to a plain function pointer, so every case can hold its
    // own call. Giving one of them a capture would stop the table from compiling.
    int (*report)();
    const char* line;
  };
  const Case cases[] = {
      {"status code with its name", "", [] { return ShowErrorHr(plat::Status::Unsupported, "Tex/作成に失敗"); },
       "Error:-4/UNSUPPORTED/Tex/作成に失敗\n"},
      {"code 0 for misuse", "", [] { return ShowErrorHr(0, "SetTexture"); }, "Error:0/OK/SetTexture\n"},
      {"unknown code", "", [] { return ShowErrorHr(-77, "x"); }, "Error:-77/UNKNOWN/x\n"},
      {"nothing failed before", "", [] { return ShowError("Task::SetTask/登録最大数を超えました。"); },
       "Error:/Task::SetTask/登録最大数を超えました。\n"},
      {"system text of the thread", "No such file or directory", [] { return ShowError("a.binが見つかりません。"); },
       "Error:No such file or directory/a.binが見つかりません。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports append, so without this removal the second case would find the first case's line in
    // front of its own and the whole-file comparison would fail.
    std::remove("error.txt");
    Headless().dialogs.Reset();
    plat::SetLastErrorText(c.last_error);
    EXPECT_EQ(c.report(), 1);
    EXPECT_EQ(ReadFile("error.txt"), c.line);
    // The box shows the message text alone, as the line's last field.
    ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
    const std::string shown = Headless().dialogs.Shown()[0].text;
    const std::string line = c.line;
    // An empty text would make the next check compare a newline with a newline and pass without
    // proving anything.
    ASSERT_FALSE(shown.empty());
    // The start skips back over the newline and the text. "Error:0/OK/SetTexture\n" has 22 bytes
    // and the text 10, so the tail starts at 22 - 1 - 10 = 11, just behind the last separator.
    EXPECT_EQ(line.substr(line.size() - 1 - shown.size()), shown + "\n");
    EXPECT_FALSE(Headless().dialogs.Shown()[0].from_worker);
  }
}

TEST_F(ErrorReportTest, TextsAreStoredAsShiftJisBytes) {
  plat::SetLastErrorText("");
  ShowError("テスト");
  // The expected bytes are written as escapes because comparing one literal with another would
  // pass in whatever encoding the two share.
  EXPECT_EQ(ReadFile("error.txt"), "Error:/\x83\x65\x83\x58\x83\x67\n");
}

TEST_F(ErrorReportTest, ReportsAppendAndKeepEarlierLines) {
  testsupport::WriteFile("error.txt", "Error:old line\r\n");
  plat::SetLastErrorText("");
  ShowError("one");
  ShowErrorHr(plat::Status::Failed, "two");
  // The old line keeps its CR LF byte for byte while new lines end in a bare LF, so the append
  // neither rewrites nor normalises the file.
  EXPECT_EQ(ReadFile("error.txt"), "Error:old line\r\nError:/one\nError:-1/FAILED/two\n");
}

TEST_F(ErrorReportTest, UnwritableFileStillShowsTheBox) {
  Headless().files.FailOpen("error.txt", plat::OpenMode::AppendText);
  // The two functions differ here: ShowErrorHr passes the failed write on as 0, while ShowError
  // returns 1 regardless.
  EXPECT_EQ(ShowErrorHr(plat::Status::Failed, "lost"), 0);
  EXPECT_EQ(ShowError("also lost"), 1);
  EXPECT_EQ(AppendErrorLine("", "x"), 0);
  EXPECT_FALSE(testsupport::FileExists("error.txt"));
  // Three calls but two boxes, since AppendErrorLine only writes the line.
  EXPECT_EQ(Headless().dialogs.Shown().size(), 2u);
}

TEST_F(ErrorReportTest, WorkerReportIsWrittenAtOnceAndItsBoxQueued) {
  std::thread worker([] {
    // The text is set inside the worker because a report picks up the last error of the thread it
    // runs on.
    plat::SetLastErrorText("Connection refused");
    ShowError("MySocket::Connect/接続に失敗");
  });
  worker.join();
  EXPECT_EQ(ReadFile("error.txt"), "Error:Connection refused/MySocket::Connect/接続に失敗\n");
  EXPECT_TRUE(Headless().dialogs.Shown().empty());
  EXPECT_EQ(Headless().dialogs.QueuedCount(), 1u);
  Headless().dialogs.ShowQueued();
  ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
  EXPECT_TRUE(Headless().dialogs.Shown()[0].from_worker);
  EXPECT_EQ(Headless().dialogs.Shown()[0].text, "MySocket::Connect/接続に失敗");
}

TEST_F(ErrorReportTest, LinesOfTwoThreadsNeverInterleave) {
  constexpr int kPerThread = 200;
  const std::string long_text(300, 'a');
  auto report = [&](char tag) {
    for (int i = 0; i < kPerThread; ++i) AppendErrorLine(std::string(1, tag).c_str(), long_text.c_str());
  };
  std::thread a(report, 'A'), b(report, 'B');
  a.join();
  b.join();
  const std::string all = ReadFile("error.txt");
  const std::string line_a = "Error:A/" + long_text + "\n", line_b = "Error:B/" + long_text + "\n";
  size_t pos = 0;
  int count = 0;
  // Both lines are 8 + 300 + 1 = 309 bytes long, so one step length serves for either tag. A torn
  // line or a cut-off tail matches neither pattern.
  while (pos < all.size()) {
    const bool is_a = all.compare(pos, line_a.size(), line_a) == 0;
    const bool is_b = all.compare(pos, line_b.size(), line_b) == 0;
    ASSERT_TRUE(is_a || is_b) << "broken line at byte " << pos;
    pos += line_a.size();
    ++count;
  }
  // The loop alone would accept an empty file or lost lines; the count of 400 rules that out.
  EXPECT_EQ(count, 2 * kPerThread);
}

}  // namespace
