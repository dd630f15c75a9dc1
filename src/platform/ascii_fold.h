#pragma once
// ASCII case folding of CP932 names: only single-byte letters fold. The second
// byte of a double-byte character may be 41..5A or 61..7A (ア is 83 41, ヂ is
// 83 61), so those are compared exactly. Shared by the path code and the
// settings file.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace plat {

inline unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Bytes of the character starting at s[i]: 2 for a lead byte with a byte after it, else 1.
inline size_t Cp932CharLen(std::string_view s, size_t i) {
  return (IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// The name with single-byte ASCII letters in upper case.
inline std::string FoldUpper(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    const size_t len = Cp932CharLen(out, i);
    if (len == 1) out[i] = static_cast<char>(AsciiUpper(static_cast<unsigned char>(out[i])));
    i += len;
  }
  return out;
}

inline bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    const size_t len = Cp932CharLen(a, i);
    if (len == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace plat
