// Opening, reading, writing, appending, renaming and removing files on the
// real file system, and the text-mode view.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/last_error.h"
#include "support/temp_dir.h"

namespace {

using plat::OpenMode;
using plat::Status;

class PosixFilesTest : public testsupport::TempDirTest {
 protected:
  // A failed open is recorded without ending the test, so callers must check the pointer before
  // using it.
  std::unique_ptr<plat::File> OpenOk(const std::string& path, OpenMode mode) {
    std::unique_ptr<plat::File> f;
    EXPECT_EQ(fs.Open(path, mode, f), Status::Ok) << path;
    return f;
  }
  // Expects a file that is still at its start. The string is cut to the count Read returns, so a
  // short read shows up as a shorter string and not as trailing zeros.
  static std::string ReadAll(plat::File& f) {
    std::string s(static_cast<size_t>(f.Size()), '\0');
    s.resize(f.Read(s.data(), s.size()));
    return s;
  }

  plat::PosixFileSystem fs;
};

TEST_F(PosixFilesTest, TextViewConvertsLineEndsAndStopsAt1A) {
  struct Case {
    const char* name;
    std::string raw;
    std::string text;
  };
  // Only a CR directly before an LF is dropped, so CR CR LF keeps one CR. The 1A cases are joined
  // from two strings because "\x1A" followed by c or a would be read as a longer hex escape. The
  // NUL case passes its length, as the text would otherwise end at the NUL.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", "a\nb\n"},
      {"lone CR stays", "a\rb", "a\rb"},
      {"CR CR LF", "a\r\r\nb", "a\r\nb"},
      {"LF CR", "a\n\rb", "a\n\rb"},
      {"CR at the end", "a\r", "a\r"},
      {"1A ends the text", std::string("ab\r\n\x1A") + "cd\r\n", "ab\n"},
      {"1A first", std::string("\x1A") + "abc", ""},
      {"1A after a CR", std::string("a\r\x1A\n"), "a\r"},
      {"NUL is text", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile("t.txt", c.raw);
    auto f = OpenOk("t.txt", OpenMode::ReadText);
    ASSERT_TRUE(f);
    // The size is that of the converted text: "ab\r\n", 1A, "cd\r\n" is 9 bytes on disk but 3
    // here.
    EXPECT_EQ(f->Size(), static_cast<int64_t>(c.text.size()));
    EXPECT_EQ(ReadAll(*f), c.text);
    // At the end of the view, even when raw bytes still follow the 1A.
    EXPECT_EQ(f->GetByte(), -1);
    EXPECT_EQ(f->Close(), Status::Ok);

    auto b = OpenOk("t.txt", OpenMode::ReadBinary);  // binary stays byte-exact
    ASSERT_TRUE(b);
    EXPECT_EQ(ReadAll(*b), c.raw);
  }
}

TEST_F(PosixFilesTest, TextViewSeeksOnConvertedBytes) {
  // Positions in the view: a0 b1 LF2 c3 d4 LF5 e6 f7, so the size is 8 although the file has 10
  // bytes.
  testsupport::WriteFile("t.txt", "ab\r\ncd\r\nef");  // text: "ab\ncd\nef"
  auto f = OpenOk("t.txt", OpenMode::ReadText);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Size(), 8);
  EXPECT_TRUE(f->Seek(3, SEEK_SET));
  EXPECT_EQ(f->Tell(), 3);
  EXPECT_EQ(f->GetByte(), 'c');
  EXPECT_EQ(f->Tell(), 4);
  char buf[4] = {};
  EXPECT_EQ(f->Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "d\ne");
  // Reading 'c' and then three bytes has led to position 7; two back is 5, the second LF.
  EXPECT_TRUE(f->Seek(-2, SEEK_CUR));
  EXPECT_EQ(f->GetByte(), '\n');
  // The end itself is a valid position, with nothing to read there. One past it, 9, is refused
  // below.
  EXPECT_TRUE(f->Seek(0, SEEK_END));
  EXPECT_EQ(f->Tell(), f->Size());
  EXPECT_EQ(f->GetByte(), -1);
  EXPECT_TRUE(f->Seek(-1, SEEK_END));
  EXPECT_EQ(f->GetByte(), 'f');
  // Outside the file: refused, position unchanged.
  EXPECT_FALSE(f->Seek(9, SEEK_SET));
  EXPECT_FALSE(f->Seek(-1, SEEK_SET));
  // The last argument is none of the SEEK constants, which is refused like a bad offset.
  EXPECT_FALSE(f->Seek(1, 12345));
  EXPECT_EQ(f->Tell(), 8);
  EXPECT_EQ(f->Write("x", 1), 0u);
}

TEST_F(PosixFilesTest, BinaryReadsAcrossTheBufferAndSeeks) {
  std::string data(200000, '\0');
  // i * 7 alone would repeat every 256 bytes. The i / 251 part shifts the pattern, so byte 0 is 0
  // and byte 256 is 1, and data taken from a wrong block would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  testsupport::WriteFile("big.bin", data);
  auto f = OpenOk("big.bin", OpenMode::ReadBinary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size(), 200000);
  ASSERT_TRUE(f->Seek(65534, SEEK_SET));
  // The six reads cross offset 65536. GetByte returns 0 to 255 and keeps -1 for the end, so the
  // expected char has to be made unsigned or a byte of FF would compare as -1.
  for (size_t i = 65534; i < 65540; ++i) EXPECT_EQ(f->GetByte(), static_cast<unsigned char>(data[i])) << i;
  std::string part(100000, '\0');
  // One read of 100000 bytes that begins where the single-byte reads stopped, at 65540, and so
  // ends at 165540.
  EXPECT_EQ(f->Read(part.data(), part.size()), part.size());
  EXPECT_EQ(part, data.substr(65540, 100000));
  EXPECT_EQ(f->Tell(), 165540);
  ASSERT_TRUE(f->Seek(-10, SEEK_END));
  std::string tail(50, '\0');
  EXPECT_EQ(f->Read(tail.data(), tail.size()), 10u);  // short at the end
  EXPECT_EQ(tail.substr(0, 10), data.substr(199990));
  // One past the end is refused in binary files as well; the size itself, 200000, would be the
  // last valid position.
  EXPECT_FALSE(f->Seek(200001, SEEK_SET));
  EXPECT_TRUE(f->Seek(0, SEEK_SET));
  EXPECT_EQ(f->GetByte(), static_cast<unsigned char>(data[0]));
}

TEST_F(PosixFilesTest, MissingFileForReadingIsNotFound) {
  for (OpenMode mode : {OpenMode::ReadBinary, OpenMode::ReadText}) {
    std::unique_ptr<plat::File> f;
    // Cleared in each round, so the second mode cannot pass on the text left by the first.
    plat::SetLastErrorText("");
    EXPECT_EQ(fs.Open("none/missing.txt", mode, f), Status::NotFound);
    EXPECT_FALSE(f);
    EXPECT_EQ(plat::LastErrorText(), "No such file or directory");
  }
}

TEST_F(PosixFilesTest, FolderIsNoFile) {
  testsupport::WriteFile("dir/x", "");
  std::unique_ptr<plat::File> f;
  // The folder exists, so the result is Failed and not NotFound, for reading and for writing
  // alike.
  EXPECT_EQ(fs.Open("dir", OpenMode::ReadBinary, f), Status::Failed);
  EXPECT_EQ(plat::LastErrorText(), "Is a directory");
  EXPECT_EQ(fs.Open("dir", OpenMode::WriteBinary, f), Status::Failed);
}

TEST_F(PosixFilesTest, WritesGoInsideResolvedFoldersWithTheGamesName) {
  testsupport::WriteFile("PlaySave/old.rpl", "x");
  // Only the folder is looked up on disk and becomes PlaySave. The file is new, so its name is
  // created with the CP932 bytes that were asked for.
  auto f = OpenOk("playsave\\表.rpl", OpenMode::WriteBinary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("RPL1", 4), 4u);
  EXPECT_EQ(f->Close(), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("PlaySave/\x95\x5C.rpl"), "RPL1");
  // No second folder in the asked spelling was made; the check needs a file system that tells
  // letter case apart.
  EXPECT_FALSE(testsupport::FileExists("playsave"));

  // An existing file with another case is the one written.
  auto g = OpenOk("PLAYSAVE/OLD.RPL", OpenMode::WriteText);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Write("a\nb\n", 4), 4u);  // LF stays LF
  EXPECT_EQ(g->Close(), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("PlaySave/old.rpl"), "a\nb\n");

  std::unique_ptr<plat::File> h;
  // A missing folder is Failed when writing, whereas a missing file is NotFound when reading. The
  // error text is the same for both.
  EXPECT_EQ(fs.Open("nofolder/x.rpl", OpenMode::WriteBinary, h), Status::Failed);
  EXPECT_EQ(plat::LastErrorText(), "No such file or directory");
}

TEST_F(PosixFilesTest, WriteBufferKeepsOrderTellAndSeek) {
  auto f = OpenOk("out.bin", OpenMode::WriteBinary);
  ASSERT_TRUE(f);
  std::string expected;
  const std::string small = "0123456789";
  const std::string large(70000, 'L');
  // The large chunk comes between small ones: bytes still held from the first write must reach the
  // file before it. Tell and Size count everything accepted so far, flushed or not, so they end at
  // 70030.
  for (const std::string* chunk : {&small, &large, &small, &small}) {
    EXPECT_EQ(f->Write(chunk->data(), chunk->size()), chunk->size());
    expected += *chunk;
    EXPECT_EQ(f->Tell(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(f->Size(), static_cast<int64_t>(expected.size()));
  }
  // The bytes "23" at offset 2 become "AB" while the rest stays as written, so earlier output must
  // be flushed to its own place before the position moves.
  ASSERT_TRUE(f->Seek(2, SEEK_SET));  // patch a header field afterwards
  EXPECT_EQ(f->Write("AB", 2), 2u);
  expected.replace(2, 2, "AB");
  // Seeking past the end is refused when writing too, so a file cannot get a gap this way.
  EXPECT_FALSE(f->Seek(1, SEEK_END));
  EXPECT_EQ(f->Read(nullptr, 0), 0u);
  EXPECT_EQ(f->GetByte(), -1);
  EXPECT_EQ(f->Close(), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("out.bin"), expected);
}

TEST_F(PosixFilesTest, WriteReplacesAnOldFile) {
  // Longer than the new text, so any old bytes left behind would show after "new".
  testsupport::WriteFile("a.txt", "a much longer old content");
  auto f = OpenOk("a.txt", OpenMode::WriteBinary);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("new", 3), 3u);
  f.reset();  // the destructor flushes and closes
  EXPECT_EQ(testsupport::ReadFile("a.txt"), "new");
}

TEST_F(PosixFilesTest, AppendedLinesOfTwoThreadsNeverMix) {
  testsupport::WriteFile("error.txt", "first\n");
  constexpr int kLines = 1000;
  // Each thread opens its own File on the same path, so the two share neither a position nor a
  // buffer. An ASSERT in here ends only the lambda; the line counts at the end catch a thread that
  // stopped early.
  auto writer = [this](char tag) {
    std::unique_ptr<plat::File> f;
    ASSERT_EQ(fs.Open("error.txt", OpenMode::AppendText, f), Status::Ok);
    for (int i = 0; i < kLines; ++i) {
      std::string line(120, tag);
      line += std::to_string(i) + "\n";
      // The whole line goes out in one Write. That is the unit that must not be split; two calls
      // per line would let the other thread in between.
      ASSERT_EQ(f->Write(line.data(), line.size()), line.size());
    }
    ASSERT_EQ(f->Close(), Status::Ok);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();

  const std::string all = testsupport::ReadFile("error.txt");
  ASSERT_EQ(all.rfind("first\n", 0), 0u);  // appended, the old line kept
  int seen[2] = {0, 0};
  // The length of "first\n", where the appended lines begin.
  size_t pos = 6;
  while (pos < all.size()) {
    const size_t lf = all.find('\n', pos);
    ASSERT_NE(lf, std::string::npos);
    const std::string line = all.substr(pos, lf - pos);
    const char tag = line[0];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << line;
    ASSERT_EQ(line.substr(0, 120), std::string(120, tag)) << line;
    // seen holds the next number expected from each thread. Lines of a and b may alternate freely,
    // but within one thread the numbers must run 0, 1, 2 without a gap. The tag was checked above,
    // so the index is 0 or 1.
    ASSERT_EQ(line.substr(120), std::to_string(seen[tag - 'a'])) << "lines of one thread keep their order";
    ++seen[tag - 'a'];
    pos = lf + 1;
  }
  EXPECT_EQ(seen[0], kLines);
  EXPECT_EQ(seen[1], kLines);
}

TEST_F(PosixFilesTest, AppendCreatesAMissingFile) {
  auto f = OpenOk("log.txt", OpenMode::AppendText);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("x\n", 2), 2u);
  EXPECT_EQ(f->Tell(), 2);
  EXPECT_EQ(testsupport::ReadFile("log.txt"), "x\n");  // on disk at once, not held in a buffer
  EXPECT_EQ(f->Close(), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("log.txt"), "x\n");
}

TEST_F(PosixFilesTest, RenameReplacesTheTarget) {
  testsupport::WriteFile("Game.ini", "old");
  testsupport::WriteFile("game.ini.tmp", "new");
  // The source is gone afterwards and the target name is looked up with folded case, so Game.ini
  // gets the new content and keeps its spelling.
  EXPECT_EQ(fs.Rename("game.ini.tmp", "GAME.INI"), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("Game.ini"), "new");  // the existing name, not a second file
  EXPECT_FALSE(testsupport::FileExists("game.ini.tmp"));
  EXPECT_FALSE(testsupport::FileExists("GAME.INI"));

  // A failed rename must leave the source intact, as the next line checks. A missing target folder
  // gives Failed; only a missing source gives NotFound.
  EXPECT_EQ(fs.Rename("game.ini", "sub\\moved.ini"), Status::Failed);  // no folder "sub"
  EXPECT_EQ(testsupport::ReadFile("Game.ini"), "new");
  EXPECT_EQ(fs.Rename("missing", "x"), Status::NotFound);
}

TEST_F(PosixFilesTest, MakeDirAndRemove) {
  EXPECT_EQ(fs.MakeDir("screenshot"), Status::Ok);
  EXPECT_EQ(fs.MakeDir("SCREENSHOT\\"), Status::Ok);  // exists afterwards: fine
  EXPECT_EQ(fs.MakeDir("a/b"), Status::Failed);       // no parent
  testsupport::WriteFile("file", "x");
  // An existing folder of that name counts as success, an existing file does not.
  EXPECT_EQ(fs.MakeDir("file"), Status::Failed);
  EXPECT_EQ(plat::LastErrorText(), "File exists");

  testsupport::WriteFile("screenshot/Shot0.bmp", "x");
  EXPECT_EQ(fs.Remove("ScreenShot/shot0.BMP"), Status::Ok);
  EXPECT_FALSE(testsupport::FileExists("screenshot/Shot0.bmp"));
  EXPECT_EQ(fs.Remove("screenshot/shot0.bmp"), Status::NotFound);
  // The folder is empty by now, so it is refused for being a folder and not for its contents.
  EXPECT_EQ(fs.Remove("screenshot"), Status::Failed);  // one file, never a folder
  EXPECT_TRUE(testsupport::FileExists("screenshot"));
}

TEST_F(PosixFilesTest, ReadWholeFileAndCurrentDir) {
  // All four bytes would be at risk in a text view: 1A would end it and the CR would vanish. The
  // length is passed because the data starts with a NUL.
  testsupport::WriteFile("Data.bin", std::string("\x00\x1A\r\n", 4));
  // The old byte must be gone after the read: the content replaces the vector and is not appended.
  std::vector<uint8_t> bytes = {9};
  EXPECT_EQ(plat::ReadWholeFile(fs, "data.bin", bytes), Status::Ok);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x1A, '\r', '\n'}));
  EXPECT_EQ(plat::ReadWholeFile(fs, "none.bin", bytes), Status::NotFound);
  EXPECT_EQ(bytes.size(), 4u);  // untouched on failure

  const std::string cwd = fs.CurrentDir();
  // canonical resolves symbolic links in the temporary path, to match the resolved form in which
  // the current folder is reported.
  EXPECT_EQ(cwd, std::filesystem::canonical(dir()).string());
  EXPECT_EQ(plat::ReadWholeFile(fs, cwd + "/Data.bin", bytes), Status::Ok);
}

}  // namespace
