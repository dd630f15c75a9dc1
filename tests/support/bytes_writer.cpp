/*
 * Appends fixture data to one byte string and derives damaged copies from it. Multi-byte numbers
 * go through u32, which fixes the byte order by shifting, whatever the host's order is. Text lines
 * and file output are handled here too.
 */
#include "support/bytes_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace testsupport {

Bytes& Bytes::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return *this;
}

Bytes& Bytes::u8(uint8_t v) {
  data_.push_back(static_cast<char>(v));
  return *this;
}

// Copies the bit pattern unchanged: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
Bytes& Bytes::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return u32(bits);
}

Bytes& Bytes::pad(size_t n) {
  data_.append(n, '\0');
  return *this;
}

Bytes& Bytes::tag(const std::string& four) { return raw(four); }

Bytes& Bytes::raw(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

size_t Bytes::reserve() {
  const size_t at = data_.size();
  i32(0);
  return at;
}

// Never grows the data: at offset 4 of 6 bytes only the two low bytes of v are stored.
Bytes& Bytes::patch(size_t offset, int32_t v) {
  for (int i = 0; i < 4 && offset + i < data_.size(); ++i) {
    data_[offset + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  return *this;
}

Bytes Bytes::truncate(size_t n) const { return Bytes(data_.substr(0, n)); }

Bytes Bytes::overwrite_i32(size_t offset, int32_t v) const {
  Bytes copy(data_);
  copy.patch(offset, v);
  return copy;
}

Bytes Bytes::flipped_magic() const {
  Bytes copy(data_);
  if (!copy.data_.empty()) copy.data_[0] = static_cast<char>(copy.data_[0] ^ 0x20);
  return copy;
}

std::vector<Bytes> Bytes::prefixes(size_t from) const {
  std::vector<Bytes> out;
  for (size_t n = from; n < data_.size(); ++n) out.push_back(truncate(n));
  return out;
}

std::string Text::str() const {
  const char* end = crlf ? "\r\n" : "\n";
  std::string out;
  // The last line gets its end only with final_end; an empty list gives an empty string either
  // way.
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || final_end) out += end;
  }
  return out;
}

bool WriteFixture(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first, so the file is closed even after a short write, and a failed close counts
  // as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace testsupport
