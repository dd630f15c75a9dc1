// DecodeCp932: the lead-byte split (0x5C trails stay inside their
// character), the Microsoft forms of CP932, and bytes that are not CP932.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"

namespace {

// Checks that DecodeCp932 splits a byte string into characters, each with its Unicode code and the
// number of bytes it took. A table fixes the expected split for good, refused and cut-off input, a
// second test decodes a compiled literal, and a sweep confirms that the byte counts add up to the
// input's length. B builds the inputs from plain numbers.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<plat::Cp932Char> want;
};

// Appends byte by byte, so a zero is kept as data instead of ending the string.
std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(static_cast<char>(c));
  return s;
}

TEST(DecodeCp932, Table) {
  // Code 0 marks refused bytes but is also what a real NUL gives, so the code alone cannot tell
  // them apart. An unassigned pair takes two bytes; a lead before a non-trail takes one, which
  // leaves the LF to be decoded by itself.
  const Case cases[] = {
      {"ASCII", B({0x41}), {{0x41, 1}}},
      {"5C is the backslash", B({0x5C}), {{0x5C, 1}}},
      {"7E is the tilde", B({0x7E}), {{0x7E, 1}}},
      {"half-width kana", B({0xA1, 0xB1, 0xDF}), {{0xFF61, 1}, {0xFF71, 1}, {0xFF9F, 1}}},
      {"表 95 5C", B({0x95, 0x5C}), {{0x8868, 2}}},
      {"ソ 83 5C", B({0x83, 0x5C}), {{0x30BD, 2}}},
      {"能 94 5C", B({0x94, 0x5C}), {{0x80FD, 2}}},
      {"― 81 5C", B({0x81, 0x5C}), {{0x2015, 2}}},
      {"81 60 wave dash", B({0x81, 0x60}), {{0xFF5E, 2}}},
      {"81 7C minus", B({0x81, 0x7C}), {{0xFF0D, 2}}},
      {"81 61 parallel", B({0x81, 0x61}), {{0x2225, 2}}},
      {"81 CA not", B({0x81, 0xCA}), {{0xFFE2, 2}}},
      {"① 87 40", B({0x87, 0x40}), {{0x2460, 2}}},
      {"Ⅰ 87 54", B({0x87, 0x54}), {{0x2160, 2}}},
      {"㈱ 87 8A", B({0x87, 0x8A}), {{0x3231, 2}}},
      {"纊 ED 40", B({0xED, 0x40}), {{0x7E8A, 2}}},
      {"ⅰ FA 40", B({0xFA, 0x40}), {{0x2170, 2}}},
      {"髙 FB FC", B({0xFB, 0xFC}), {{0x9AD9, 2}}},
      {"user-defined F0 40", B({0xF0, 0x40}), {{0xE000, 2}}},
      {"refused 80", B({0x80}), {{0, 1}}},
      {"refused A0", B({0xA0}), {{0, 1}}},
      {"refused FD", B({0xFD}), {{0, 1}}},
      {"unassigned pair 85 40", B({0x85, 0x40}), {{0, 2}}},
      {"lead without a trail, then LF", B({0x81, 0x0A}), {{0, 1}, {0x0A, 1}}},
      {"lone lead at the end", B({0x41, 0x82}), {{0x41, 1}, {0, 1}}},
      {"NUL", B({0x00, 0x41}), {{0, 1}, {0x41, 1}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = plat::DecodeCp932(c.bytes);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(static_cast<uint32_t>(got[i].code), static_cast<uint32_t>(c.want[i].code)) << i;
      EXPECT_EQ(got[i].bytes, c.want[i].bytes) << i;
    }
  }
}

TEST(DecodeCp932, LiteralsAreCompiledToCp932) {
  // Guards the execution character set: the source is UTF-8.
  EXPECT_EQ(std::string("表示ソフト"), B({0x95, 0x5C, 0x8E, 0xA6, 0x83, 0x5C, 0x83, 0x74, 0x83, 0x67}));
  const auto chars = plat::DecodeCp932("表示ソフト");
  ASSERT_EQ(chars.size(), 5u);
  // The third character is 83 5C; a split at the 5C would have given more than five characters.
  EXPECT_EQ(static_cast<uint32_t>(chars[2].code), 0x30BDu);
}

TEST(DecodeCp932, ByteCountsCoverEveryInput) {
  // Every one- and two-byte input, and a lead byte at the very end of a
  // buffer: the counts add up and nothing is read past the end.
  for (int a = 0; a < 256; ++a) {
    // Steps of 7 try 37 second bytes for each first byte, from 0 to 252.
    for (int b = 0; b < 256; b += 7) {
      const std::string s = B({a, b});
      size_t total = 0;
      for (const auto& c : plat::DecodeCp932(s)) total += c.bytes;
      ASSERT_EQ(total, 2u) << a << " " << b;
    }
    const std::string one = B({a});
    // A std::string keeps a NUL after its text, which would hide a read one byte too far. This
    // block holds exactly one byte, so a memory checker can catch it.
    auto heap = std::make_unique<char[]>(1);
    heap[0] = one[0];
    const auto chars = plat::DecodeCp932(std::string_view(heap.get(), 1));
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].bytes, 1);
  }
}

}  // namespace
