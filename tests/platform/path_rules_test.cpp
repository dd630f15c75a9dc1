// Path normalisation, wildcard matching and the lookup of names written with
// another letter case or stored on disk as UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/last_error.h"
#include "support/temp_dir.h"

namespace {

// Literals are CP932 at run time: 表 is 95 5C, its second byte the code of '\'.
static_assert(sizeof("表") == 3 && "表"[0] == '\x95' && "表"[1] == '\x5C');

// A name as stored by a copy from Windows: UTF-8 bytes.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A byte 5C is a separator only where it starts a character, so the text has to be walked from the
// front, character by character. The expected values spell double-byte characters as hex to show
// that both bytes survive.
TEST(NormalizePath, MapsSeparatorsOutsideDoubleByteCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::string expected;
  };
  // In the second case the bytes are 95 5C 5C 78: 95 takes the first 5C as its second byte, and
  // only the next 5C becomes '/'. B1 is a complete character, so the 5C after it is a separator.
  // For "././/a" the slash left after the prefixes must go too, or a relative path would turn
  // absolute. "./" gives "." and not an empty path, which would no longer name the folder.
  const Case cases[] = {
      {"backslashes", "model\\title\\a.dds", "model/title/a.dds"},
      {"trail byte 5C kept", "表\\x", "\x95\x5C/x"},
      {"trail byte 5C at the end", "data\\表", "data/\x95\x5C"},
      {"several 5C trail bytes", "能\\ソ\\表", "\x94\x5C/\x83\x5C/\x95\x5C"},
      {"parent folder", "..\\data\\a.dds", "../data/a.dds"},
      {"repeated separators", "a//b\\\\c\\/d", "a/b/c/d"},
      {"leading ./", "./a/b", "a/b"},
      {"leading .\\", ".\\a", "a"},
      {"several leading ./", "././/a", "a"},
      {"inner ./ kept", "a/./b", "a/./b"},
      {"dot name kept", ".a/b", ".a/b"},
      {"absolute", "/tmp//x\\y", "/tmp/x/y"},
      {"only ./", "./", "."},
      {"empty", "", ""},
      {"lead byte cut off at the end", "abc\x81", "abc\x81"},
      {"half-width kana is single-byte", "\xB1\\x", "\xB1/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::NormalizePath(c.in), c.expected);
  }
}

TEST(MatchWildcard, MatchesWindowsStyle) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
  // Matching goes by characters, not bytes, and letters fold only when they are single-byte. With
  // "a*b*c" and "axxbyyc" the stars take "xx" and "yy"; without the final c nothing can satisfy
  // the last letter. A star may also match nothing and may run across a '/'.
  const Case cases[] = {
      {"*.rpl", "a.rpl", true},
      {"*.rpl", "A.RPL", true},
      {"*.rpl", "a.rplx", false},  // no 8.3 short-name match
      {"*.rpl", "a.rp", false},
      {"stage?.rpl", "STAGE1.rpl", true},
      {"stage?.rpl", "stage12.rpl", false},
      {"?.txt", "表.txt", true},    // one '?' per double-byte character
      {"??.txt", "表.txt", false},
      {"表*", "表示.txt", true},
      {"*表", "x表", true},
      {"ア", "ア", true},
      {"ア", "ヂ", false},           // 83 41 and 83 61: a second byte never folds
      {"*x", "ベ", false},           // ベ is 83 78: its second byte is no 'x'
      {"*", "", true},
      {"?", "", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.*", "readme", true},       // as FindFirstFile: a trailing ".*" may match nothing
      {"readme.*", "README", true},
      {"*.txt", "txt", false},
      {"*", "playsave/a.rpl", true}, // whole-path patterns of the fault injection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(plat::MatchWildcard(c.pattern, c.name), c.expected);
  }
}

// The tests give relative names both to the support helpers and to fs, so they depend on the
// temporary folder being the current one.
class PathResolveTest : public testsupport::TempDirTest {
 protected:
  plat::PosixFileSystem fs;
};

TEST_F(PathResolveTest, FindsMissingComponentsWithFoldedCase) {
  testsupport::WriteFile("Model/Title/Sel_Window.DDS", "x");
  struct Case {
    const char* asked;
    const char* native;
  };
  // Each component is looked up on its own, folders included, and the result carries the spelling
  // found on disk. A leading "./" is dropped on the way.
  const Case cases[] = {
      {"Model/Title/Sel_Window.DDS", "Model/Title/Sel_Window.DDS"},  // as written: used at once
      {"model\\title\\sel_window.dds", "Model/Title/Sel_Window.DDS"},
      {"./MODEL/title/SEL_WINDOW.dds", "Model/Title/Sel_Window.DDS"},
      {"Model/TITLE", "Model/Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string native;
    EXPECT_EQ(fs.Resolve(c.asked, native), plat::Status::Ok);
    EXPECT_EQ(native, c.native);
  }
}

TEST_F(PathResolveTest, MissingPathGivesNotFoundAndTheNormalisedPath) {
  testsupport::WriteFile("model/a.dds", "x");
  std::string native;
  EXPECT_EQ(fs.Resolve("Model\\none\\a.dds", native), plat::Status::NotFound);
  // The disk has "model", yet the result keeps the asked "Model": on failure no half-resolved
  // mixture of the two spellings is returned.
  EXPECT_EQ(native, "Model/none/a.dds");
  EXPECT_EQ(plat::LastErrorText(), "No such file or directory");
}

TEST_F(PathResolveTest, FindsNamesStoredAsUtf8) {
  testsupport::WriteFile(Utf8(u8"データ/表示.txt"), "x");
  std::string native;
  // The name asked for is CP932 and the one on disk UTF-8. The result holds the bytes on disk,
  // since only those open the file.
  ASSERT_EQ(fs.Resolve("データ\\表示.txt", native), plat::Status::Ok);
  EXPECT_EQ(native, Utf8(u8"データ/表示.txt"));
}

TEST_F(PathResolveTest, FindsUtf8NamesWithFoldedAsciiLetters) {
  testsupport::WriteFile(Utf8(u8"Stage表/A.cfg"), "x");
  std::string native;
  // Both rules have to work within one component: 表 is matched across the encodings while STAGE
  // folds to Stage.
  ASSERT_EQ(fs.Resolve("STAGE表/a.CFG", native), plat::Status::Ok);
  EXPECT_EQ(native, Utf8(u8"Stage表/A.cfg"));
}

TEST_F(PathResolveTest, SecondBytesOfDoubleByteCharactersDoNotFold) {
  testsupport::WriteFile("\x83\x61.txt", "x");  // ヂ.txt in CP932 bytes
  std::string native;
  // 41 and 61 are also the codes of 'A' and 'a', so folding byte by byte would wrongly find the
  // file. The extension in the next call is plain ASCII and does fold.
  EXPECT_EQ(fs.Resolve("\x83\x41.txt", native), plat::Status::NotFound);  // ア.txt
  EXPECT_EQ(fs.Resolve("\x83\x61.TXT", native), plat::Status::Ok);
  EXPECT_EQ(native, "\x83\x61.txt");
}

TEST_F(PathResolveTest, FirstMatchInListOrderWins) {
  // Neither name is an exact match for "Abc". The lower-case file is created first, so getting
  // "ABC" shows that creation order does not decide.
  testsupport::WriteFile("abc", "lower");
  testsupport::WriteFile("ABC", "upper");
  std::string native;
  ASSERT_EQ(fs.Resolve("Abc", native), plat::Status::Ok);
  EXPECT_EQ(native, "ABC");
}

TEST_F(PathResolveTest, ListDirSortsAsNtfsAndConvertsUtf8Names) {
  for (const std::string& name :
       {std::string("b.txt"), std::string("A.txt"), std::string("_x"), std::string("a2"), std::string("Z"),
        std::string("\x95\x5C"), Utf8(u8"表2"), Utf8(u8"\u00e9t\u00e9")})
    testsupport::WriteFile(name, "x");
  testsupport::WriteFile("sub/inner", "x");

  std::vector<plat::DirEntry> list;
  // Names compare as if in upper case: '_' is 5F, after 'Z' (5A) but before 'a' (61), so "_x"
  // follows "Z". One 表 name is stored as CP932 and the other as UTF-8, and both are listed in
  // CP932 form. In the expected list the "2" is a separate literal, because a hex escape would
  // swallow it as another digit.
  ASSERT_EQ(fs.ListDir("", list), plat::Status::Ok);
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  // é has no CP932 form: that name stays as it is on disk and sorts by its bytes.
  const std::vector<std::string> expected = {"A.txt", "a2",       "b.txt",    "sub",
                                             "Z",     "_x",       "\x95\x5C", "\x95\x5C"
                                                                              "2",
                                             Utf8(u8"\u00e9t\u00e9")};
  EXPECT_EQ(names, expected);
  for (const auto& e : list) EXPECT_EQ(e.is_dir, e.name == "sub") << e.name;

  // The list still holds the entries of the first call; a size of 1 shows that they are replaced,
  // not added to.
  ASSERT_EQ(fs.ListDir("SUB", list), plat::Status::Ok);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "inner");
  EXPECT_EQ(fs.ListDir("missing", list), plat::Status::NotFound);
}

TEST_F(PathResolveTest, ListedNamesOpenAsListed) {
  testsupport::WriteFile(Utf8(u8"playsave/記録〜1.rpl"), "RPL1");
  std::vector<plat::DirEntry> list;
  ASSERT_EQ(fs.ListDir("playsave", list), plat::Status::Ok);
  ASSERT_EQ(list.size(), 1u);
  // 〜 (U+301C) reads back from CP932 as U+FF5E, so only the listed name leads back to the file.
  std::unique_ptr<plat::File> f;
  // Turning the listed name back into UTF-8 would give U+FF5E and miss the file. The size of 4 is
  // the length of "RPL1", so the right file was opened.
  ASSERT_EQ(fs.Open("playsave/" + list[0].name, plat::OpenMode::ReadBinary, f), plat::Status::Ok);
  EXPECT_EQ(f->Size(), 4);
}

TEST_F(PathResolveTest, ExistsMatchesWildcardsOnFilesAndFolders) {
  testsupport::WriteFile("playsave/Stage1.RPL", "x");
  testsupport::WriteFile("Stage2/keep", "x");
  struct Case {
    const char* pattern;
    bool expected;
  };
  // The wildcards stand in the last component only; the folder before them goes through the folded
  // lookup, and if it is missing the answer is false. The empty pattern matches nothing, although
  // "*" finds entries in the same folder.
  const Case cases[] = {
      {"playsave/*.rpl", true},
      {"PlaySave\\stage?.rpl", true},
      {"playsave/*.txt", false},
      {"playsave/stage1.rpl", true},  // no wildcard: the folded lookup
      {"playsave/stage3.rpl", false},
      {"st*2", true},                 // a folder
      {"STAGE2", true},
      {"nothere/*.rpl", false},
      {"*", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(fs.Exists(c.pattern), c.expected);
  }
}

}  // namespace
