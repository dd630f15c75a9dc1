// CP932 <-> UTF-8 / UTF-32 at the edges of the game, with the Microsoft
// mapping of the few characters where code pages disagree.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"

namespace {

// Checks the conversions between CP932 and Unicode in both directions, on text and on malformed
// input. Each test runs a table or a literal through the converters and compares both the returned
// flag and the output, since a failed conversion still fills its output. The helper here turns u8
// literals, which are char8_t in C++20, into the std::string that the converters take.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Cp932, RoundTripsThroughUtf8AndUtf32) {
  struct Case {
    const char* name;
    std::string cp932;
    std::string utf8;
    std::u32string utf32;
  };
  // The NUL case passes its length explicitly, because building a string from the bare literal
  // would stop at the NUL.
  const Case cases[] = {
      {"ASCII with backslash and tilde", "a\\b~", "a\\b~", U"a\\b~"},  // 5C and 7E stay ASCII
      {"kanji with a 5C second byte", "\x95\x5C\x8E\xA6", Utf8(u8"表示"), U"表示"},
      {"half-width kana", "\xB1\xDF", Utf8(u8"ｱﾟ"), U"ｱﾟ"},
      {"full-width backslash 815F", "\x81\x5F", Utf8(u8"\uFF3C"), U"\uFF3C"},
      {"wave dash 8160 is U+FF5E", "\x81\x60", Utf8(u8"\uFF5E"), U"\uFF5E"},
      {"minus 817C is U+FF0D", "\x81\x7C", Utf8(u8"\uFF0D"), U"\uFF0D"},
      {"NEC special 8740", "\x87\x40", Utf8(u8"①"), U"①"},
      {"IBM extension FA40", "\xFA\x40", Utf8(u8"ⅰ"), U"ⅰ"},
      {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"empty", "", "", U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string utf8, back;
    std::u32string utf32;
    EXPECT_TRUE(plat::Cp932ToUtf8(c.cp932, utf8));
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_TRUE(plat::Cp932ToUtf32(c.cp932, utf32));
    EXPECT_EQ(utf32, c.utf32);
    // Converts the UTF-8 just produced rather than the table's, so this closes the round trip back
    // to the original bytes.
    EXPECT_TRUE(plat::Utf8ToCp932(utf8, back));
    EXPECT_EQ(back, c.cp932);
  }
}

TEST(Cp932, CompiledLiteralsAreCp932) {
  std::string utf8;
  // The first character ends in byte 5C, so the literal also shows that this byte is not taken for
  // an escape.
  ASSERT_TRUE(plat::Cp932ToUtf8("能力テスト", utf8));
  EXPECT_EQ(utf8, Utf8(u8"能力テスト"));
}

TEST(Cp932, InvalidSequencesAreMarkedOrSkipped) {
  struct Case {
    const char* name;
    std::string cp932;
    std::string utf8;      // with U+FFFD for each bad character
    std::u32string utf32;  // without them
  };
  // U+FFFD in UTF-8. The UTF-8 output gets one for each bad character, while the UTF-32 output
  // drops the character.
  const std::string bad = "\xEF\xBF\xBD";
  // The split literal after \x80 is needed: b is a hex digit and would otherwise become part of
  // the escape.
  const Case cases[] = {
      {"undefined single byte 80", "a\x80" "b", "a" + bad + "b", U"ab"},
      {"undefined single bytes A0 FD FF", "\xA0\xFD\xFF", bad + bad + bad, U""},
      {"lead byte cut off at the end", "a\x81", "a" + bad, U"a"},
      {"lead byte before a non-trail byte", "\x81 x", bad + " x", U" x"},
      {"unassigned double-byte code is one character", "\x85\x40" "x", bad + "x", U"x"},
      {"good text after a bad byte", "\x80\x95\x5C", bad + Utf8(u8"表"), U"表"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string utf8;
    std::u32string utf32;
    // False reports that something was bad, yet the good text around it must still come through.
    EXPECT_FALSE(plat::Cp932ToUtf8(c.cp932, utf8));
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_FALSE(plat::Cp932ToUtf32(c.cp932, utf32));
    EXPECT_EQ(utf32, c.utf32);
  }
}

TEST(Cp932, Utf8WithoutCp932FormIsRefused) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp932;
  };
  // Each character without a CP932 form becomes one question mark: the four UTF-8 bytes of the
  // emoji give a single one.
  const Case cases[] = {
      {"euro sign", Utf8(u8"a€b"), "a?b"},
      {"emoji", Utf8(u8"\U0001F600"), "?"},
      {"broken UTF-8", "a\xC3", "a?"},
      {"stray continuation byte", "\x80z", "?z"},
      {"accented letter", Utf8(u8"é"), "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_FALSE(plat::Utf8ToCp932(c.utf8, out));
    EXPECT_EQ(out, c.cp932);
  }
}

TEST(Cp932, OneWayForms) {
  // Characters that other code pages use for these codes still convert in.
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp932;
  };
  // These convert in but do not come back the same: U+301C becomes 81 60, which decodes to U+FF5E.
  // That is why they are not in the round-trip table.
  const Case cases[] = {
      {"wave dash U+301C", Utf8(u8"\u301C"), "\x81\x60"},
      {"minus sign U+2212", Utf8(u8"\u2212"), "\x81\x7C"},
      {"yen sign", Utf8(u8"\u00A5"), "\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_TRUE(plat::Utf8ToCp932(c.utf8, out));
    EXPECT_EQ(out, c.cp932);
  }
}

}  // namespace
