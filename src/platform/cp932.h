#pragma once
// Conversions at the edge of the game, where text leaves it (glyphs, the
// desktop message box, file names on disk). Stored bytes are never altered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// false if any invalid sequence (written as U+FFFD).
bool Cp932ToUtf8(std::string_view in, std::string& out);
// false if any invalid sequence (skipped).
bool Cp932ToUtf32(std::string_view in, std::u32string& out);
// false when a character has no CP932 form.
bool Utf8ToCp932(std::string_view in, std::string& out);

// One character of a CP932 text: its code point (0 when the bytes are not a
// CP932 character; such a character is skipped when drawn) and how many bytes
// of the text it took (1 or 2).
struct Cp932Char {
  char32_t code;
  uint8_t bytes;
};
// Splits the text by the lead-byte rule (a lead byte and any valid second
// byte are one character, 5C included), then converts each character alone.
// Never reads past the end: a lead byte at the end is one unknown byte. The
// byte counts always add up to the text's length.
std::vector<Cp932Char> DecodeCp932(std::string_view text);

// A CP932 lead byte: its next byte is the second half of one character.
inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// A byte that may follow a lead byte.
inline bool IsCp932Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace plat
