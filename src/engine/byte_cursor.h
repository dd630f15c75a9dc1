#pragma once
// A little-endian reader over a file image held in memory, for the binary
// loaders. Every field is copied out with memcpy (never a struct overlay), so
// alignment and padding of the host do not matter. Each read checks that its
// bytes are there; a failed read leaves the value unchanged and reads nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/file_reader.h"

class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_ - at_; }
  size_t Offset() const { return at_; }

  int ReadBytes(void* out, size_t n) {
    if (n > Left()) return 0;
    if (n > 0) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return 1;
  }
  int ReadI32(int32_t& v) { return ReadLe(v); }
  int ReadU32(uint32_t& v) { return ReadLe(v); }
  int ReadF32(float& v) {
    uint32_t bits;
    if (!ReadLe(bits)) return 0;
    std::memcpy(&v, &bits, sizeof v);
    return 1;
  }
  int ReadU8(uint8_t& v) { return ReadBytes(&v, 1); }
  int ReadI8(int8_t& v) { return ReadBytes(&v, 1); }
  int Skip(size_t n) {
    if (n > Left()) return 0;
    at_ += n;
    return 1;
  }
  // 1 when `count` is not negative and `count` records of at least
  // `min_record` bytes each fit in the bytes left: the check made before any
  // array of `count` entries is allocated.
  int Fits(int64_t count, size_t min_record) const {
    if (count < 0) return 0;
    return static_cast<uint64_t>(count) <= Left() / (min_record ? min_record : 1);
  }

 private:
  template <typename T>
  int ReadLe(T& v) {
    uint8_t b[sizeof(T)];
    if (!ReadBytes(b, sizeof b)) return 0;
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof b; ++i) x |= static_cast<uint64_t>(b[i]) << (8 * i);
    v = static_cast<T>(x);
    return 1;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Reads the rest of an open reader's file into `out` (allocated without
// throwing). 0 when the size is unknown, the memory cannot be had or the
// read comes up short; nothing is reported here.
inline int ReadRemainingBytes(FileReader& reader, std::unique_ptr<uint8_t[]>& out, size_t& size) {
  if (!reader.stream) return 0;
  const int64_t total = reader.stream->Size();
  const int64_t at = reader.stream->Tell();
  if (total < 0 || at < 0 || at > total) return 0;
  size = static_cast<size_t>(total - at);
  out.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!out) return 0;
  return size == 0 || reader.Read(out.get(), size);
}

// Opens a binary file and reads it whole into `out`. 0 when it cannot be
// opened (reported by the reader), when the memory cannot be had
// ("メモリが足りません。") or when it reads short ("<path>が壊れています。").
int LoadFileBytes(const char* path, std::unique_ptr<uint8_t[]>& out, size_t& size);
