#pragma once
// A little-endian byte builder for the binary fixture writers, with the
// corruptors their broken variants use. Plain C++ (no test framework).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

class LeBytes {
 public:
  LeBytes& U8(uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  LeBytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  LeBytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  LeBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  LeBytes& F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return U32(u);
  }
  LeBytes& F64(double v) {  // exact: the bit pattern of v
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return U32(static_cast<uint32_t>(u)).U32(static_cast<uint32_t>(u >> 32));
  }
  LeBytes& Raw(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The corruptors of the broken variants.
inline std::string Truncate(std::string bytes, size_t n) {
  if (n < bytes.size()) bytes.resize(n);
  return bytes;
}
inline std::string OverwriteI32(std::string bytes, size_t at, int32_t v) {
  for (int i = 0; i < 4 && at + static_cast<size_t>(i) < bytes.size(); ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return bytes;
}
// Calls f with every proper prefix (lengths 0 .. size - 1).
inline void ForEachPrefix(const std::string& bytes, const std::function<void(const std::string&)>& f) {
  for (size_t n = 0; n < bytes.size(); ++n) f(bytes.substr(0, n));
}

}  // namespace testsupport
