/*
 * Assembles little-endian fields from single bytes, so the result does not depend on the byte
 * order of the host. An output is written only after its whole field has arrived, so a failed read
 * leaves it unchanged. CountFits relies on BytesLeft, and both leave the read position alone.
 */
#include "assets/binary_read.h"

#include <cstdio>
#include <cstring>

#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

template <size_t N>
int ReadBytes(FileReader& reader, uint8_t (&bytes)[N]) {
  return reader.Read(bytes, N);
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches a
// sign bit. Bytes 78 56 34 12 give 0x12345678.
uint32_t Le32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

int ReadU8(FileReader& reader, uint8_t* out) {
  uint8_t b[1];
  if (!ReadBytes(reader, b)) return 0;
  *out = b[0];
  return 1;
}

int ReadU16(FileReader& reader, uint16_t* out) {
  uint8_t b[2];
  if (!ReadBytes(reader, b)) return 0;
  *out = static_cast<uint16_t>(b[0] | b[1] << 8);
  return 1;
}

int ReadU32(FileReader& reader, uint32_t* out) {
  uint8_t b[4];
  if (!ReadBytes(reader, b)) return 0;
  *out = Le32(b);
  return 1;
}

int ReadI32(FileReader& reader, int32_t* out) {
  uint32_t v;
  if (!ReadU32(reader, &v)) return 0;
  *out = static_cast<int32_t>(v);
  return 1;
}

int ReadF32(FileReader& reader, float* out) {
  uint32_t v;
  if (!ReadU32(reader, &v)) return 0;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(out, &v, sizeof v);
  return 1;
}

int ReadF64(FileReader& reader, double* out) {
  uint8_t b[8];
  if (!ReadBytes(reader, b)) return 0;
  const uint64_t v = static_cast<uint64_t>(Le32(b)) | static_cast<uint64_t>(Le32(b + 4)) << 32;
  std::memcpy(out, &v, sizeof v);
  return 1;
}

int64_t BytesLeft(const FileReader& reader) {
  if (!reader.stream) return 0;
  const int64_t size = reader.stream->Size();
  const int64_t at = reader.stream->Tell();
  // A position at or past the end, or a negative one, counts as nothing left.
  return size > at && at >= 0 ? size - at : 0;
}

int CountFits(const FileReader& reader, int64_t count, int64_t record_bytes) {
  if (count < 0) return 0;
  // count is at most 2^31 and a record a few dozen bytes: no overflow.
  return count * record_bytes <= BytesLeft(reader) ? 1 : 0;
}

int ReportBroken(const char* path) {
  char text[320];
  // A long path is cut to fit the buffer, still terminated.
  std::snprintf(text, sizeof text, "%sが壊れています。", path ? path : "");
  ShowError(text);
  return 0;
}
