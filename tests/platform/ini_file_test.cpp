// The settings file: reading as GetPrivateProfileInt/String did, writing back
// in place without touching any other byte, and failing without loss.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ini_file.h"
#include "platform/last_error.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using plat::Status;

class IniFileTest : public testsupport::TempDirTest {
 protected:
  // Two calls give two separate objects that share only the file layer and the name, which lets a
  // test write through one and read through another.
  plat::IniFile Ini() { return plat::IniFile(testsupport::Headless().files, "game.ini"); }
};

TEST_F(IniFileTest, GetIntParsesAsTheProfileFunction) {
  testsupport::WriteFile("game.ini",
                         "[GAME]\r\n"
                         "LETTERS=abc\r\n"
                         "TRAILING=12ab\r\n"
                         "HEX=0x10\r\n"
                         "NEGATIVE=-5\r\n"
                         "PLUS=+7\r\n"
                         "WRAP=4294967297\r\n"
                         "WRAP_NEGATIVE=-2147483649\r\n"
                         "EMPTY=\r\n"
                         "EMPTY_QUOTES=\"\"\r\n"
                         "QUOTED=\"42\"\r\n"
                         "  BLANKS  =\t 17 \t\r\n"
                         "SIGN_ONLY=-\r\n"
                         "BYTE=257\r\n");
  struct Case {
    const char* key;
    int32_t expected;
  };
  // The default of -99 tells "no value" from a parsed 0: empty and empty-quoted values give the
  // default, while letters or a lone sign give 0. Parsing stops at the first non-digit, so 0x10 is
  // 0. Overflow wraps at 32 bits: 4294967297 - 4294967296 = 1, and -2147483649 + 4294967296 =
  // 2147483647.
  const Case cases[] = {
      {"LETTERS", 0},        {"TRAILING", 12},     {"HEX", 0},       {"NEGATIVE", -5},
      {"PLUS", 7},           {"WRAP", 1},          {"WRAP_NEGATIVE", 2147483647},
      {"EMPTY", -99},        {"EMPTY_QUOTES", -99}, {"QUOTED", 42},   {"BLANKS", 17},
      {"SIGN_ONLY", 0},      {"BYTE", 257},        {"MISSING", -99},
  };
  const plat::IniFile ini = Ini();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.GetInt("GAME", c.key, -99), c.expected);
  }
  // NEGATIVE exists under [GAME], so getting 3 rather than -5 shows that a key is not looked up
  // outside its section.
  EXPECT_EQ(ini.GetInt("NOSECTION", "NEGATIVE", 3), 3);
}

TEST_F(IniFileTest, MissingFileGivesDefaultsSilently) {
  // The text set here must survive both reads: a missing file is a normal state for a reader, not
  // an error to record, and reading must not create the file either.
  plat::SetLastErrorText("earlier failure");
  const plat::IniFile ini = Ini();
  EXPECT_EQ(ini.GetInt("GAME", "WIDTH", 640), 640);
  EXPECT_EQ(ini.GetString("GAME", "CREATOR_NAME", " "), " ");
  EXPECT_EQ(plat::LastErrorText(), "earlier failure");
  EXPECT_FALSE(testsupport::FileExists("game.ini"));
}

TEST_F(IniFileTest, SectionsAndKeysFoldCaseAndTheFirstMatchWins) {
  testsupport::WriteFile("game.ini",
                         "WIDTH=1\r\n"  // before any section: no section's key
                         "[Game]\r\n"
                         "Width=800\r\n"
                         "width=1024\r\n"
                         "; HEIGHT=1\r\n"
                         "[ game ]\r\n"
                         "HEIGHT=600\r\n"
                         "[KEYBOARD]\r\n"
                         "UP=17\r\n");
  const plat::IniFile ini = Ini();
  // Two lines in the section match, and the earlier one gives 800, not 1024. The WIDTH=1 above the
  // first header must not be found.
  EXPECT_EQ(ini.GetInt("GAME", "WIDTH", 0), 800);
  EXPECT_EQ(ini.GetInt("game", "wIdTh", 0), 800);
  // The default also shows that the commented-out HEIGHT=1 in the first section is not taken for a
  // key.
  EXPECT_EQ(ini.GetInt("GAME", "HEIGHT", 480), 480);  // only the first [GAME] counts
  EXPECT_EQ(ini.GetInt("keyboard", "up", 200), 17);
}

TEST_F(IniFileTest, GetStringStripsOnePairOfQuotes) {
  testsupport::WriteFile("game.ini",
                         "[GAME]\n"
                         "A=\"abc\"\n"
                         "B='abc'\n"
                         "C=\"abc'\n"
                         "D=\"\"abc\"\"\n"
                         "E=\" a b \"\n"
                         "F=  plain text  \n"
                         "G=\n"
                         "H=\"\n");
  struct Case {
    const char* key;
    const char* expected;
  };
  // Quotes come off only when the same kind stands at both ends, and only one pair: C mixes two
  // kinds and stays whole, D keeps its inner pair, and H is a single character that cannot be a
  // pair. Blanks are trimmed outside quotes but kept inside them. G is present but empty, so it
  // gives an empty string, not the default.
  const Case cases[] = {{"A", "abc"},     {"B", "abc"},      {"C", "\"abc'"},      {"D", "\"abc\""},
                        {"E", " a b "},   {"F", "plain text"}, {"G", ""},          {"H", "\""}};
  const plat::IniFile ini = Ini();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.GetString("GAME", c.key, "default"), c.expected);
  }
  EXPECT_EQ(ini.GetString("GAME", "MISSING", "default"), "default");
}

TEST_F(IniFileTest, GetStringCutsNeverInsideADoubleByteCharacter) {
  testsupport::WriteFile("game.ini", "[GAME]\r\nCREATOR_NAME=表示ab\r\n");  // 95 5C 8E A6 61 62
  struct Case {
    size_t max;
    std::string expected;
  };
  // The limit counts bytes, without room for a terminator: 6 holds the whole value. At 3 the third
  // byte, 8E, would be the first half of a character, so it is dropped and 2 bytes remain. At 1
  // not even the first character fits.
  const Case cases[] = {{255, "表示ab"}, {6, "表示ab"}, {5, "表示a"}, {4, "表示"},
                        {3, "表"},      {1, ""},       {0, ""}};
  const plat::IniFile ini = Ini();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    EXPECT_EQ(ini.GetString("GAME", "CREATOR_NAME", " ", c.max), c.expected);
  }
  EXPECT_EQ(ini.GetString("GAME", "OTHER", "表示", 3), "表");  // the default is cut the same way
}

TEST_F(IniFileTest, SectionNamesMayHoldA5DSecondByte) {
  // 5D is also the ASCII code of the closing bracket. The header has to be scanned character by
  // character, since a plain byte search would end the name in the middle of the double-byte
  // character.
  testsupport::WriteFile("game.ini", "[A‐B]\r\nX=1\r\n");  // ‐ is 81 5D
  EXPECT_EQ(Ini().GetInt("A‐B", "X", 0), 1);
}

TEST_F(IniFileTest, SetStringReplacesInPlaceKeepingEveryOtherByte) {
  // The text mixes what a rewrite could easily normalise: blanks around the equals sign, an
  // unknown key, a line without one, double-byte characters ending in 5C, and both kinds of line
  // end.
  const std::string before =
      "; 設定ファイル\r\n"
      "[GAME]\r\n"
      "Window_Mode = 0\r\n"
      "CREATOR_NAME=表示\r\n"
      "UNKNOWN_KEY=\x81\x5C\x95\x5C\r\n"
      "garbage line\r\n"
      "\r\n"
      "[KEYBOARD]\r\n"
      "UP=200\n";  // a line end of its own, kept
  testsupport::WriteFile("game.ini", before);
  plat::IniFile ini = Ini();
  ASSERT_EQ(ini.SetString("game", "WINDOW_MODE", "1"), Status::Ok);
  std::string expected = before;
  // Only the digit changes. The lookup ignores case, but the key keeps the spelling and the blanks
  // it has in the file.
  expected.replace(expected.find("= 0") + 2, 1, "1");
  EXPECT_EQ(testsupport::ReadFile("game.ini"), expected);
  EXPECT_EQ(ini.GetInt("GAME", "WINDOW_MODE", 9), 1);
  // The new content goes through a temporary file beside the real one, and none may be left after
  // success.
  EXPECT_FALSE(testsupport::FileExists("game.ini.tmp"));

  ASSERT_EQ(ini.SetString("GAME", "CREATOR_NAME", "ソ"), Status::Ok);
  // The 4 counts bytes, two per character. The new value has 2 bytes, so everything behind it
  // moves up without changing.
  expected.replace(expected.find("表示"), 4, "ソ");
  EXPECT_EQ(testsupport::ReadFile("game.ini"), expected);
}

TEST_F(IniFileTest, SetStringWritesOverAQuotedOrEmptyValue) {
  testsupport::WriteFile("game.ini", "[GAME]\r\nA=\"old\"  \r\nB=\r\nC =  \r\n");
  plat::IniFile ini = Ini();
  ASSERT_EQ(ini.SetString("GAME", "A", "1"), Status::Ok);
  ASSERT_EQ(ini.SetString("GAME", "B", "2"), Status::Ok);
  ASSERT_EQ(ini.SetString("GAME", "C", "3"), Status::Ok);
  // The old quotes go with the old value, but the blanks after it stay. With only blanks after the
  // equals sign, as for C, the value is put behind them.
  EXPECT_EQ(testsupport::ReadFile("game.ini"), "[GAME]\r\nA=1  \r\nB=2\r\nC =  3\r\n");
}

TEST_F(IniFileTest, SetStringAddsKeysAndSections) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    std::string after;
  };
  // A new key goes right after the section's last key, ahead of blank lines and comments that
  // follow, or right after the header if there are no keys. An unfinished last line is first
  // completed, and a lone CR gets its LF; the added key then ends the file without a line end, as
  // before. An appended section does end with one. Line ends follow the file, and an empty file
  // gets CR LF.
  const Case cases[] = {
      {"after the section's last key", "[GAME]\r\nA=1\r\n\r\n; note\r\n[KEYBOARD]\r\nUP=1\r\n", "GAME",
       "[GAME]\r\nA=1\r\nPOSX=80\r\n\r\n; note\r\n[KEYBOARD]\r\nUP=1\r\n"},
      {"section without keys", "[GAME]\r\n[KEYBOARD]\r\n", "game", "[GAME]\r\nPOSX=80\r\n[KEYBOARD]\r\n"},
      {"last line without a line end", "[GAME]\r\nA=1", "GAME", "[GAME]\r\nA=1\r\nPOSX=80"},
      {"last line cut after its CR", "[GAME]\r\nA=1\r", "GAME", "[GAME]\r\nA=1\r\nPOSX=80"},
      {"LF file stays LF", "[GAME]\nA=1\n", "GAME", "[GAME]\nA=1\nPOSX=80\n"},
      {"section appended", "[KEYBOARD]\r\nUP=1\r\n", "GAME", "[KEYBOARD]\r\nUP=1\r\n[GAME]\r\nPOSX=80\r\n"},
      {"section appended to an LF file without a final line end", "[KEYBOARD]\nUP=1", "GAME",
       "[KEYBOARD]\nUP=1\n[GAME]\nPOSX=80\n"},
      {"empty file", "", "GAME", "[GAME]\r\nPOSX=80\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile("game.ini", c.before);
    ASSERT_EQ(Ini().SetString(c.section, "POSX", "80"), Status::Ok);
    EXPECT_EQ(testsupport::ReadFile("game.ini"), c.after);
  }
}

TEST_F(IniFileTest, SetStringCreatesAMissingFileWithCrLf) {
  // Uses an absolute path, where the other tests pass a bare name.
  plat::IniFile ini(testsupport::Headless().files, testsupport::Headless().files.CurrentDir() + "/game.ini");
  ASSERT_EQ(ini.SetString("GAME", "WINDOW_MODE", "1"), Status::Ok);
  // The first call created both the file and the section; this one must find that section and add
  // to it instead of writing a second header.
  ASSERT_EQ(ini.SetString("GAME", "WIREFRAME", "0"), Status::Ok);
  EXPECT_EQ(testsupport::ReadFile("game.ini"), "[GAME]\r\nWINDOW_MODE=1\r\nWIREFRAME=0\r\n");
}

TEST_F(IniFileTest, RefusesLineBreaksInWhatItWrites) {
  const std::string before = "[GAME]\r\nA=1\r\n";
  testsupport::WriteFile("game.ini", before);
  plat::IniFile ini = Ini();
  // Written as given, this value would add a section header of its own. The other cases would also
  // read back differently: key "A=B" would become key A with value "B=2", and a bracket would end
  // the section name early. All are refused before the file is touched.
  EXPECT_EQ(ini.SetString("GAME", "A", "2\r\n[X]"), Status::InvalidCall);
  EXPECT_EQ(ini.SetString("GAME", "A\nB", "2"), Status::InvalidCall);
  EXPECT_EQ(ini.SetString("GAME", "A=B", "2"), Status::InvalidCall);
  EXPECT_EQ(ini.SetString("GA]ME", "A", "2"), Status::InvalidCall);
  EXPECT_EQ(testsupport::ReadFile("game.ini"), before);
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFile) {
  const std::string before = "[GAME]\r\n; keep me\r\nWINDOW_MODE=0\r\nPOSX=100\r\n";
  struct Case {
    const char* name;
    void (*arrange)();
  };
  // The write has three stages that can fail: opening the temporary file, filling it, and renaming
  // it over the old one. The old file is replaced only by the last stage, so a failure at any of
  // them must leave it whole and remove the temporary file.
  const Case cases[] = {
      {"rename fails", [] { testsupport::Headless().files.FailRename("*"); }},
      {"disk full", [] { testsupport::Headless().files.FailWriteAfter("*.tmp", 3); }},
      {"temporary file cannot be made", [] { testsupport::Headless().files.FailOpen("*.tmp", plat::OpenMode::WriteBinary); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file layer is shared by all cases, so the failure armed by the previous one is cleared
    // before the next is set up.
    testsupport::Headless().files.Reset();
    testsupport::WriteFile("game.ini", before);
    c.arrange();
    // Emptied first, so that any text found afterwards comes from this call.
    plat::SetLastErrorText("");
    EXPECT_EQ(Ini().SetString("GAME", "WINDOW_MODE", "1"), Status::Failed);
    EXPECT_FALSE(plat::LastErrorText().empty());
    EXPECT_EQ(testsupport::ReadFile("game.ini"), before);
    EXPECT_FALSE(testsupport::FileExists("game.ini.tmp"));
  }
}

TEST_F(IniFileTest, UnreadableFileIsNeverReplaced) {
  // The name exists but cannot be read as a file. A writer must not treat that like a missing file
  // and create a new one, while a reader still falls back to its default.
  testsupport::WriteFile("game.ini/inside", "x");  // a folder where the file should be
  EXPECT_EQ(Ini().SetString("GAME", "WINDOW_MODE", "1"), Status::Failed);
  EXPECT_EQ(testsupport::ReadFile("game.ini/inside"), "x");
  EXPECT_EQ(Ini().GetInt("GAME", "WINDOW_MODE", 5), 5);
}

TEST_F(IniFileTest, WorkerReadsWhileTheMainThreadWrites) {
  testsupport::WriteFile("game.ini", "[GAME]\r\nCREATOR_NAME=A\r\nWINDOW_MODE=0\r\n");
  std::atomic<bool> bad{false};
  std::thread worker([&] {
    const plat::IniFile ini(testsupport::Headless().files, "game.ini");
    for (int i = 0; i < 300; ++i) {
      // The main thread rewrites only WINDOW_MODE, so this value must be "A" on each read. A
      // moment without the file, or with a file cut before this line, would give "missing" or a
      // shortened name.
      const std::string name = ini.GetString("GAME", "CREATOR_NAME", "missing");
      if (name != "A") bad = true;
    }
  });
  plat::IniFile ini = Ini();
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(ini.SetString("GAME", "WINDOW_MODE", (i & 1) ? "1" : "0"), Status::Ok);
  // The worker captures locals by reference, so it has to end before they go out of scope, and
  // only then is the flag final.
  worker.join();
  EXPECT_FALSE(bad) << "a reader saw the file missing or half written";
}

}  // namespace
