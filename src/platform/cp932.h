#pragma once
// Conversions at the edge of the game, where text leaves it (glyphs, the
// desktop message box, file names on disk). Stored bytes are never altered.
#include <string>
#include <string_view>

namespace plat {

// false if any invalid sequence (written as U+FFFD).
bool Cp932ToUtf8(std::string_view in, std::string& out);
// false if any invalid sequence (skipped).
bool Cp932ToUtf32(std::string_view in, std::u32string& out);
// false when a character has no CP932 form.
bool Utf8ToCp932(std::string_view in, std::string& out);

// A CP932 lead byte: its next byte is the second half of one character.
inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace plat
