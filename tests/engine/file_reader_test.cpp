// FileReader's line rules in both modes, the key lookups and the shared
// string and path helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_reader.h"
#include "platform/platform.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Headless;
using testsupport::WriteFile;

class FileReaderTest : public testsupport::TempDirTest {};

// Every line GetLinef returns until it returns 0.
std::vector<std::string> Lines(FileReader& r, int size = 256) {
  // Each entry is copied as a C string, so whatever follows a NUL in the buffer is dropped. That
  // is why the text mode result for "ab\0cd\n" is just "ab".
  std::vector<std::string> out;
  std::vector<char> buf(static_cast<size_t>(size));
  while (r.GetLinef(buf.data(), size)) out.emplace_back(buf.data());
  return out;
}

TEST_F(FileReaderTest, LineRulesInBothModes) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string bytes;
    V binary;
    V text;
  };
  // Binary mode drops the LF and leaves a CR in place; text mode keeps the LF and turns CR LF into
  // LF. The NUL case passes its length of 6, as a string built from the bare literal would end at
  // the NUL.
  const Case cases[] = {
      {"CR LF", "abc\r\ndef\r\n", {"abc\r", "def\r"}, {"abc\n", "def\n"}},
      {"last line without its end", "abc\nxyz", {"abc", "xyz"}, {"abc\n", "xyz"}},
      {"empty lines", "\n\nq", {"", "", "q"}, {"\n", "\n", "q"}},
      {"NUL ends a binary line", std::string("ab\0cd\n", 6), {"ab", "cd"}, {"ab"}},
      {"empty file", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("lines.txt", c.bytes);
    FileReader r;
    ASSERT_EQ(r.OpenBinary("lines.txt"), 1);
    EXPECT_EQ(Lines(r), c.binary);
    ASSERT_EQ(r.OpenText("lines.txt"), 1);  // reopening the same reader
    EXPECT_EQ(Lines(r), c.text);
    r.Close();
  }
}

TEST_F(FileReaderTest, LongLines) {
  WriteFile("long.txt", "0123456789\nab\n");
  FileReader r;
  // Text mode hands a long line back in pieces, without a message.
  ASSERT_EQ(r.OpenText("long.txt"), 1);
  // A size of 5 leaves room for 4 characters and the terminator, so ten digits come out as 4, 4
  // and 2 plus the newline. A piece without a newline is either unfinished or the last line of the
  // file.
  EXPECT_EQ(Lines(r, 5), (std::vector<std::string>{"0123", "4567", "89\n", "ab\n"}));
  EXPECT_TRUE(Headless().dialogs.Shown().empty());
  // Binary mode reports the overflow and stops, leaving a terminated buffer.
  ASSERT_EQ(r.OpenBinary("long.txt"), 1);
  char buf[8];
  // Filling the buffer first means a length of 7 can only come from a terminator that GetLinef
  // wrote into the last byte.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(r.GetLinef(buf, sizeof buf), 0);
  EXPECT_EQ(std::strlen(buf), 7u);
  ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
  EXPECT_EQ(Headless().dialogs.Shown()[0].text, "GetLinefが領域を越えました。");
  // A line of exactly size - 1 bytes and its LF still fits.
  WriteFile("fit.txt", "1234567\n");
  ASSERT_EQ(r.OpenBinary("fit.txt"), 1);
  // The LF is consumed but not stored, so 7 characters and the terminator fill the 8 bytes
  // exactly.
  EXPECT_EQ(r.GetLinef(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "1234567");
}

TEST_F(FileReaderTest, MissingFileIsReportedAndTheReaderDoesNothing) {
  FileReader r;
  EXPECT_EQ(r.OpenBinary("model/none.mod"), 0);
  EXPECT_EQ(r.failed, 1);
  ASSERT_EQ(Headless().dialogs.Shown().size(), 1u);
  EXPECT_EQ(Headless().dialogs.Shown()[0].text, "model/none.modが見つかりません。");
  // Only the message is searched for, because the line also carries the system's error text, which
  // this test does not fix.
  EXPECT_NE(testsupport::ReadFile("error.txt").find("model/none.modが見つかりません。"), std::string::npos);
  char buf[16] = "keep";
  // After a failed open the calls must be harmless: reads return 0 and Tell returns -1.
  EXPECT_EQ(r.Read(buf, 4), 0);
  EXPECT_EQ(r.GetLinef(buf, sizeof buf), 0);
  EXPECT_EQ(r.Tell(), -1);
  // Seek is called without a result to check; it only has to return.
  r.Seek(0, SEEK_SET);
  // A later successful open clears the flag.
  WriteFile("here.bin", "data");
  ASSERT_EQ(r.OpenBinary("here.bin"), 1);
  EXPECT_EQ(r.failed, 0);
}

TEST_F(FileReaderTest, BlocksSeekAndTell) {
  WriteFile("block.bin", "ABCDEFGH");
  FileReader r;
  ASSERT_EQ(r.OpenBinary("block.bin"), 1);
  char buf[8];
  // Read answers 1 for success, not the number of bytes, so the 3 bytes asked for still give 1.
  EXPECT_EQ(r.Read(buf, 3), 1);
  EXPECT_EQ(std::string(buf, 3), "ABC");
  EXPECT_EQ(r.Tell(), 3);
  // Two back from the end of 8 bytes is offset 6, where "GH" starts.
  r.Seek(-2, SEEK_END);
  EXPECT_EQ(r.Read(buf, 2), 1);
  EXPECT_EQ(std::string(buf, 2), "GH");
  EXPECT_EQ(r.Read(buf, 1), 0);  // past the end
  // Backslash paths from data open the same file.
  WriteFile("stage/s1/a.bin", "x");
  EXPECT_EQ(r.OpenBinary("stage\\s1\\a.bin"), 1);
}

TEST_F(FileReaderTest, ExistsIsSilentAndTakesWildcards) {
  WriteFile("playsave/replay001.rpl", "x");
  struct Case { const char* path; int expected; };
  // A directory counts as existing, and a pattern counts when at least one name matches it.
  const Case cases[] = {{"playsave/replay001.rpl", 1}, {"playsave/*.rpl", 1}, {"playsave/replay00?.rpl", 1},
                        {"playsave", 1}, {"playsave/*.sav", 0}, {"none.txt", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileReader::Exists(c.path), c.expected);
  }
  // Two of the paths are missing, yet no box appears, unlike a failed open.
  EXPECT_TRUE(Headless().dialogs.Shown().empty());
}

class ConfigLookupTest : public FileReaderTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so that stage.cfg is written into an environment that is
    // already set up.
    FileReaderTest::SetUp();
    // Each wrong way to find #FOG_NEAR gives its own number: 1.0 if the comment line is taken, 7.0
    // if a longer key matches by its prefix, 0.25 if a later duplicate wins. Only 0.5 is right.
    WriteFile("stage.cfg",
              ";#FOG_NEAR 1.0\n"
              "#FOG_NEARLY 7.0\n"
              "#FOG_NEAR 0.5\n"
              "#FOG_NEAR 0.25\n"
              "#BILLBOARD\n"
              "#COUNT 12 trailing words\n"
              "#NAME snow.bmp other\n"
              "  #INDENTED 3\n");
  }
};

TEST_F(ConfigLookupTest, FirstMatchSkippingCommentsAndLookAlikes) {
  // Lines keep their LF in text mode and lose it in binary mode, and the lookups must give the
  // same values either way.
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text mode" : "binary mode");
    FileReader r;
    ASSERT_EQ(text ? r.OpenText("stage.cfg") : r.OpenBinary("stage.cfg"), 1);
    float f = -1;
    EXPECT_EQ(ReadConfigFloat(r, "#FOG_NEAR", &f), 1);
    EXPECT_FLOAT_EQ(f, 0.5f);
    int n = -1;
    EXPECT_EQ(ReadConfigInt(r, "#COUNT", &n), 1);  // lookups in any order
    // The number ends at the blank, so the trailing words do no harm; the string value below is
    // cut at its first blank in the same way.
    EXPECT_EQ(n, 12);
    char name[256] = "";
    EXPECT_EQ(ReadConfigString(r, "#NAME", name), 1);
    EXPECT_STREQ(name, "snow.bmp");
    EXPECT_EQ(ReadConfigInt(r, "#INDENTED", &n), 1);  // leading blanks are skipped by the scan
    EXPECT_EQ(n, 3);
  }
}

TEST_F(ConfigLookupTest, BareKeyIsFoundAndMissingKeyIsNot) {
  FileReader r;
  ASSERT_EQ(r.OpenText("stage.cfg"), 1);
  int flag = 42;
  EXPECT_EQ(ReadConfigInt(r, "#BILLBOARD", &flag), 1);
  EXPECT_EQ(flag, 42);  // no value: the caller's default stays
  char s[256] = "default";
  // The same key is found a second time although the first lookup has already read past it, so a
  // lookup cannot simply continue where the previous one stopped.
  EXPECT_EQ(ReadConfigString(r, "#BILLBOARD", s), 1);
  EXPECT_STREQ(s, "default");
  float f = 9;
  // "#FOG" begins several keys in the file but equals none of them; a key must match as a whole.
  EXPECT_EQ(ReadConfigFloat(r, "#FOG", &f), 0);
  EXPECT_EQ(ReadConfigFloat(r, "#FOG_FAR", &f), 0);
  // Failed lookups leave the caller's value alone, just as a key without a value does.
  EXPECT_EQ(f, 9);
}

TEST(FileHelpers, ChangeExtension) {
  struct Case { const char* in; const char* ext; int result; const char* out; };
  const Case cases[] = {
      {"model/a.bmp", "dds", 1, "model/a.dds"},
      {"abc", "txa", 1, "txa"},
      {"model/a.jpeg", "dds", 1, "model/a.jdds"},  // only the last three are replaced
      {"ab", "dds", 0, "ab"},                      // too short: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // ChangeExtension edits the text in place, so each input is copied into a writable buffer
    // first.
    char path[32];
    std::snprintf(path, sizeof path, "%s", c.in);
    // The last three characters are overwritten whether or not a dot stands before them: "abc"
    // becomes "txa" entirely, and three characters is the shortest length accepted.
    EXPECT_EQ(ChangeExtension(path, c.ext), c.result);
    EXPECT_STREQ(path, c.out);
  }
}

TEST(FileHelpers, GetDirectory) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"stage/s1/map.stg", "stage/s1"}, {"map.stg", ""}, {"stage\\s1\\map.stg", "stage\\s1"},
      {"stage\\s1/map.stg", "stage\\s1"},
      {"model\\\x95\x5C.bmp", "model"},  // 表 ends in 0x5C: not a separator
      {"\x95\x5C.bmp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The old content shows that a path without a directory produces an empty string instead of
    // leaving the buffer untouched.
    char out[256] = "garbage";
    GetDirectory(c.in, out);
    EXPECT_STREQ(out, c.out);
  }
  char small[4];
  GetDirectory("abcdefgh/x", small, sizeof small);
  // With a size of 4 the directory "abcdefgh" is cut to three characters and still terminated.
  EXPECT_STREQ(small, "abc");
}

TEST(FileHelpers, HexToInt) {
  struct Case { const char* in; int result; int value; };
  // Digits of either case are accepted, and an empty string counts as a valid 0. FFFFFFFF fills
  // all 32 bits and reads as -1 in an int. A sign, a prefix or a blank makes the whole text
  // invalid.
  const Case cases[] = {{"1F", 1, 31}, {"1f", 1, 31}, {"", 1, 0}, {"0", 1, 0}, {"ff00", 1, 0xFF00},
                        {"FFFFFFFF", 1, -1}, {"100000000", 1, 0},  // wraps at 32 bits
                        {"1g", 0, 7}, {"-1", 0, 7}, {"0x10", 0, 7}, {" 1", 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The starting 7 must survive a failure, even for "1g", where one valid digit comes before the
    // bad one.
    int v = 7;
    EXPECT_EQ(HexToInt(c.in, &v), c.result);
    EXPECT_EQ(v, c.value);
  }
}

TEST(FileHelpers, CutNewlineAndSplitColour) {
  struct Case { const char* in; const char* out; };
  // The cut is made at the first LF, wherever it stands, and a CR before it remains.
  const Case cases[] = {{"abc\n", "abc"}, {"abc", "abc"}, {"\nabc", ""}, {"a\nb\n", "a"}, {"a\r\n", "a\r"}};
  for (const Case& c : cases) {
    char s[16];
    std::snprintf(s, sizeof s, "%s", c.in);
    CutNewline(s);
    EXPECT_STREQ(s, c.out);
  }
  uint8_t r, g, b, a;
  // The value is packed with alpha in the top byte, then red, green and blue: 80 FF 40 10. The
  // outputs are passed in a different order, with alpha last.
  SplitColour(0x80FF4010u, &r, &g, &b, &a);
  EXPECT_EQ(r, 0xFF);
  EXPECT_EQ(g, 0x40);
  EXPECT_EQ(b, 0x10);
  EXPECT_EQ(a, 0x80);
}

TEST_F(FileReaderTest, ReadStringStopsAtNulOrCount) {
  struct Case { std::string bytes; size_t n; const char* value; size_t consumed; int next; };
  // The consumed count includes the NUL: "ab", NUL, "c" uses 3 bytes and leaves 'c' as the next
  // one. Without a NUL the limit of 4 stops the reading, and 'e' is still waiting.
  const Case cases[] = {
      {std::string("ab\0c", 4), 4, "ab", 3, 'c'},
      {"abcdef", 4, "abcd", 4, 'e'},  // no NUL: exactly n bytes, still terminated
      {"ab", 4, "ab", 2, -1},         // end of file
      {std::string("\0x", 2), 4, "", 1, 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFile("s.bin", c.bytes);
    std::unique_ptr<plat::File> f;
    ASSERT_EQ(plat::Installed().files->Open("s.bin", plat::OpenMode::ReadBinary, f), plat::Status::Ok);
    // One byte more than the largest count, because the terminator goes behind a full 4
    // characters.
    char buf[5];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(ReadString(*f, buf, c.n), c.consumed);
    EXPECT_STREQ(buf, c.value);
    EXPECT_EQ(f->GetByte(), c.next);
  }
}

}  // namespace
