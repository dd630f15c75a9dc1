#pragma once
// Little-endian byte and text builders for file fixtures, with the
// corruptors broken-file tests use. Plain C++ (no test framework), so the
// fuzz seed programs can build it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string data) : data_(std::move(data)) {}

  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& u32(uint32_t v);
  Bytes& u8(uint8_t v);
  Bytes& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
  Bytes& f32(float v);
  Bytes& pad(size_t n);                 // n zero bytes
  Bytes& tag(const std::string& four);  // the bytes as given (a magic)
  Bytes& raw(const std::string& bytes);
  // A placeholder i32 whose offset is returned, for patch() once its value is known.
  size_t reserve();
  Bytes& patch(size_t offset, int32_t v);

  size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }

  // ---- corruptors: each returns a changed copy ----
  Bytes truncate(size_t n) const;                       // the first n bytes
  Bytes overwrite_i32(size_t offset, int32_t v) const;  // one field replaced
  Bytes flipped_magic() const;                          // the first byte changed
  // Every prefix from `from` bytes up to one short of the whole.
  std::vector<Bytes> prefixes(size_t from) const;

 private:
  std::string data_;
};

// Text lines joined with LF or CR LF, with or without a final line end.
struct Text {
  std::vector<std::string> lines;
  bool crlf = false;
  bool final_end = true;

  std::string str() const;
};

// Writes bytes to a file (folders made as needed); false on failure.
bool WriteFixture(const std::string& path, const std::string& bytes);

}  // namespace testsupport
