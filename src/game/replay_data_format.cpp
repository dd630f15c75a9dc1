// The RPL1 byte layout: encoding and decoding of records and headers, the
// checks every reader shares, and the header reader of the replay openers.
#include <cmath>
#include <cstring>
#include <memory>

#include "game/replay_data.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// Bytes are placed by shifts, low byte first, so the layout is little-endian whatever the host's
// own order: 0x1234 is stored as 34 12.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The float travels as its raw 32-bit pattern through memcpy, which avoids an aliasing cast.
// GetF32 reverses it bit for bit, so a NaN in a file survives decoding and is left for
// CheckFrameRecord to refuse.
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(p, bits);
}

float GetF32(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool MagnitudeOk(float v) { return std::fabs(v) <= kReplayMaxMagnitude; }  // false for NaN

// One NUL-terminated header string at bytes[pos]: the NUL within 256 bytes.
// Returns kOk with the string copied and pos moved past the NUL.
ReplayStatus TakeString(const uint8_t* bytes, size_t size, size_t& pos, char* out) {
  // A pos at or past the end gives 0 here instead of a wrapped subtraction, and the search below
  // is then skipped.
  const size_t avail = pos < size ? size - pos : 0;
  const size_t scan = avail < kReplayStringBytes ? avail : kReplayStringBytes;
  const void* nul = scan ? std::memchr(bytes + pos, 0, scan) : nullptr;
  // Two failures are told apart. With 256 or more bytes left and no NUL the string itself is too
  // long; with fewer, say 100, the data ended first and the header counts as cut.
  if (!nul) return avail >= kReplayStringBytes ? ReplayStatus::kStringNoNul : ReplayStatus::kHeaderCut;
  const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (bytes + pos));
  // The NUL lies within the scanned 256 bytes, so len is at most 255 and out needs room for 256
  // with its terminator.
  std::memcpy(out, bytes + pos, len);
  out[len] = '\0';
  pos += len + 1;
  return ReplayStatus::kOk;
}

}  // namespace

const char* ReplayStatusName(ReplayStatus status) {
  switch (status) {
    case ReplayStatus::kOk: return "ok";
    case ReplayStatus::kCannotOpen: return "cannot open";
    case ReplayStatus::kNotRpl1: return "not RPL1";
    case ReplayStatus::kStringNoNul: return "string without NUL";
    case ReplayStatus::kHeaderCut: return "header cut short";
    case ReplayStatus::kCountBelowOne: return "count below 1";
    case ReplayStatus::kCountOverLimit: return "count over the limit";
    case ReplayStatus::kSizeMismatch: return "size does not match the count";
    case ReplayStatus::kBadNumber: return "position or rotation out of range";
    case ReplayStatus::kBadState: return "state out of range";
    case ReplayStatus::kWrongCheckByte: return "wrong check byte";
  }
  // Reached only by a value that matches none of the cases above.
  return "?";
}

// The header's check byte is this sum over the creator name. "zzz" adds to 366 and gives 110; a
// null text gives 0, as an empty one does.
uint8_t ReplayNameSum(const char* text) {
  // Summed as unsigned bytes: plain char is signed on x86, and a negative sum
  // taken modulo 256 with % stays negative.
  unsigned sum = 0;
  if (text)
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += *p;
  return static_cast<uint8_t>(sum & 0xFF);
}

// Writes exactly 36 bytes: six floats at 0 to 23, three masks at 24 to 29, two zero bytes, then
// the state at 32. DecodeFrameRecord reads the same offsets, so the two must change together.
void EncodeFrameRecord(const FrameRecord& r, uint8_t* out) {
  PutF32(out + 0, r.position.x);
  PutF32(out + 4, r.position.y);
  PutF32(out + 8, r.position.z);
  PutF32(out + 12, r.rotation.x);
  PutF32(out + 16, r.rotation.y);
  PutF32(out + 20, r.rotation.z);
  PutU16(out + 24, r.held);
  PutU16(out + 26, r.pressed);
  PutU16(out + 28, r.released);
  // Written as zero whatever r.reserved holds, so stray memory never reaches the file.
  PutU16(out + 30, 0);
  PutU32(out + 32, static_cast<uint32_t>(r.state));
}

// Converts without judging: any 36 bytes give a record, and CheckFrameRecord decides whether its
// values are usable. The two reserved bytes are ignored and come out as 0.
void DecodeFrameRecord(const uint8_t* in, FrameRecord& r) {
  r.position = {GetF32(in + 0), GetF32(in + 4), GetF32(in + 8)};
  r.rotation = {GetF32(in + 12), GetF32(in + 16), GetF32(in + 20)};
  r.held = GetU16(in + 24);
  r.pressed = GetU16(in + 26);
  r.released = GetU16(in + 28);
  r.reserved = 0;
  r.state = static_cast<int32_t>(GetU32(in + 32));
}

// Numbers are tested before the state, so a record with both wrong reports kBadNumber.
ReplayStatus CheckFrameRecord(const FrameRecord& r) {
  const float values[6] = {r.position.x, r.position.y, r.position.z, r.rotation.x, r.rotation.y, r.rotation.z};
  for (float v : values)
    if (!MagnitudeOk(v)) return ReplayStatus::kBadNumber;
  if (r.state < kReplayMinState || r.state > kReplayMaxState) return ReplayStatus::kBadState;
  return ReplayStatus::kOk;
}

// Returns the bytes written, or 0 when a string has no NUL within 256 bytes; out may then be
// partly filled. The longest header takes 4 + 256 + 256 + 6 = 522 bytes, and out must have room
// for it. Null strings are written as empty ones.
size_t EncodeReplayHeader(const char* stage, const char* creator_name, uint8_t check_byte, uint8_t goal_flag,
                          int32_t count, uint8_t* out) {
  const char* texts[2] = {stage ? stage : "", creator_name ? creator_name : ""};
  size_t pos = 0;
  std::memcpy(out, "RPL1", 4);
  pos += 4;
  for (const char* t : texts) {
    const size_t len = strnlen(t, kReplayStringBytes);
    if (len >= kReplayStringBytes) return 0;
    // The extra byte copies the NUL, which is the only mark of where the string ends.
    std::memcpy(out + pos, t, len + 1);
    pos += len + 1;
  }
  out[pos++] = check_byte;
  out[pos++] = goal_flag;
  PutU32(out + pos, static_cast<uint32_t>(count));
  return pos + 4;
}

// bytes and size are what is at hand, perhaps only the start of the file, while file_size is the
// whole file's length and is what the count is checked against. With stage "a" and creator "bc"
// the check byte is at 9, the goal flag at 10, the count at 11 and the records at 15, so a count
// of 100 needs a file of 3615 bytes.
ReplayStatus ParseReplayHeader(const uint8_t* bytes, size_t size, int64_t file_size, ReplayHeader& out) {
  std::memset(&out, 0, sizeof out);
  out.file_size = file_size;
  if (size < 4 || std::memcmp(bytes, "RPL1", 4) != 0) return ReplayStatus::kNotRpl1;
  size_t pos = 4;
  ReplayStatus s = TakeString(bytes, size, pos, out.stage);
  if (s != ReplayStatus::kOk) return s;
  s = TakeString(bytes, size, pos, out.creator_name);
  if (s != ReplayStatus::kOk) return s;
  // TakeString never moves pos past size, so this subtraction cannot wrap. Six bytes must follow:
  // check byte, goal flag and the four of the count.
  if (size - pos < 6) return ReplayStatus::kHeaderCut;
  out.check_byte = bytes[pos];
  out.name_sum_ok = out.check_byte == ReplayNameSum(out.creator_name);
  out.goal_offset = static_cast<int64_t>(pos + 1);
  out.goal_flag = bytes[pos + 1];
  out.count = static_cast<int32_t>(GetU32(bytes + pos + 2));
  out.records_offset = static_cast<int64_t>(pos + 6);
  // 64-bit: 36 x count never wraps, whatever the count says.
  out.size_ok = file_size == out.records_offset + static_cast<int64_t>(kFrameRecordBytes) * out.count;
  // The fields are all filled in by now, so a caller can still show them after a refusal. The
  // check byte is judged last: kWrongCheckByte therefore means that the count and the size were
  // right.
  if (out.count < 1) return ReplayStatus::kCountBelowOne;
  if (out.count > kReplayMaxRecords) return ReplayStatus::kCountOverLimit;
  if (!out.size_ok) return ReplayStatus::kSizeMismatch;
  return out.name_sum_ok ? ReplayStatus::kOk : ReplayStatus::kWrongCheckByte;
}

// Checks a whole replay in memory, stopping at the first bad record. A header status that
// ReplayPlayable lets through is returned at the end, so a playable file can still report
// something other than kOk.
ReplayStatus CheckReplayImage(const uint8_t* bytes, size_t size, ReplayHeader& out) {
  const ReplayStatus header = ParseReplayHeader(bytes, size, static_cast<int64_t>(size), out);
  if (!ReplayPlayable(header)) return header;
  // For kOk and kWrongCheckByte the size has already matched the count exactly, so the walk below
  // ends at the last byte of the image.
  const uint8_t* p = bytes + out.records_offset;
  for (int32_t i = 0; i < out.count; ++i, p += kFrameRecordBytes) {
    FrameRecord r;
    DecodeFrameRecord(p, r);
    const ReplayStatus s = CheckFrameRecord(r);
    if (s != ReplayStatus::kOk) return s;
  }
  return header;
}

ReplayStatus ReadReplayHeader(const char* path, ReplayHeader& out) {
  // Cleared here as well as in ParseReplayHeader, because the early returns below never reach the
  // parser.
  std::memset(&out, 0, sizeof out);
  std::unique_ptr<plat::File> file;
  if (plat::Installed().files->Open(path ? path : "", plat::OpenMode::ReadBinary, file) != plat::Status::Ok)
    return ReplayStatus::kCannotOpen;
  const int64_t file_size = file->Size();
  if (file_size < 0) {
    file->Close();
    return ReplayStatus::kCannotOpen;
  }
  uint8_t head[kReplayMaxHeaderBytes];
  // Reads no more than the longest header needs; the records are not loaded or checked here.
  const size_t want = file_size < static_cast<int64_t>(sizeof head) ? static_cast<size_t>(file_size) : sizeof head;
  const size_t got = want ? file->Read(head, want) : 0;
  file->Close();
  // A file that shrank while being read is judged by the bytes that came.
  return ParseReplayHeader(head, got, got < want ? static_cast<int64_t>(got) : file_size, out);
}
