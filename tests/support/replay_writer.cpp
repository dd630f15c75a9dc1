/*
 * Makes predictable frames and encodes them, behind a header, into the bytes of a replay file.
 * MakeReplay appends the fields in file order through the Put helpers, which write the low byte
 * first on any host. ReplayGoalOffset and ReplayRecordsOffset repeat the header layout as sums, so
 * a change to the header must be made in all three places.
 */
#include "support/replay_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutF32(std::string& out, float v) {
  uint32_t bits;
  // Copying the bytes gets at the bit pattern without breaking the aliasing rules, as a pointer
  // cast would.
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(out, bits);
}

}  // namespace

// Depends on i alone, so a test can work out the expected frame again. Frame 10 has position (10,
// 20, 30) and state 1010.
ReplayFrame SampleFrame(int i) {
  ReplayFrame f;
  const float x = static_cast<float>(i);
  f.position[0] = x;
  f.position[1] = 2.0f * x;
  f.position[2] = 3.0f * x;
  f.rotation[0] = x / 1000.0f;
  f.rotation[1] = -x / 500.0f;
  f.rotation[2] = 0.25f;
  // The mask keeps 12 bits, so held starts again from 0 at frame 4096.
  f.held = static_cast<uint16_t>(i & 0x0FFF);
  f.pressed = static_cast<uint16_t>((i * 7) & 0x0FFF);
  f.released = static_cast<uint16_t>((i * 13) & 0x0FFF);
  f.state = 1000 + i % 3000;
  return f;
}

std::vector<ReplayFrame> SampleFrames(int n) {
  std::vector<ReplayFrame> frames;
  // A negative n cast to size_t would be a huge size and make reserve throw; it gives an empty
  // list instead.
  frames.reserve(static_cast<size_t>(n < 0 ? 0 : n));
  for (int i = 0; i < n; ++i) frames.push_back(SampleFrame(i));
  return frames;
}

float& FrameField(ReplayFrame& frame, ReplayField field) {
  switch (field) {
    case ReplayField::kPosX: return frame.position[0];
    case ReplayField::kPosY: return frame.position[1];
    case ReplayField::kPosZ: return frame.position[2];
    case ReplayField::kRotX: return frame.rotation[0];
    case ReplayField::kRotY: return frame.rotation[1];
    // Leaves the switch for the final return, so that every path returns a reference.
    case ReplayField::kRotZ: break;
  }
  return frame.rotation[2];
}

const char* ReplayFieldName(ReplayField field) {
  // Indexed by the enum value, so the order here must match ReplayField.
  static const char* const kNames[] = {"position.x", "position.y", "position.z",
                                       "rotation.x", "rotation.y", "rotation.z"};
  return kNames[static_cast<int>(field)];
}

// The byte sum wraps at 256: a total of 300 gives 44, and an empty name gives 0.
uint8_t CreatorNameSum(std::string_view name) {
  unsigned sum = 0;
  for (char c : name) sum = (sum + static_cast<unsigned char>(c)) % 256;
  return static_cast<uint8_t>(sum);
}

// A record is 36 bytes: six floats, four 16-bit values and the 32-bit state.
std::string EncodeReplayFrame(const ReplayFrame& f) {
  std::string out;
  for (float v : f.position) PutF32(out, v);
  for (float v : f.rotation) PutF32(out, v);
  PutU16(out, f.held);
  PutU16(out, f.pressed);
  PutU16(out, f.released);
  PutU16(out, f.reserved);
  PutU32(out, static_cast<uint32_t>(f.state));
  return out;
}

// The last 1 is the check byte, which stands between the creator and the goal flag.
size_t ReplayGoalOffset(const ReplaySpec& spec) {
  return spec.magic.size() + spec.stage.size() + (spec.stage_terminated ? 1 : 0) + spec.creator.size() +
         (spec.creator_terminated ? 1 : 0) + 1;
}

// Steps over the goal flag and the 4-byte frame count.
size_t ReplayRecordsOffset(const ReplaySpec& spec) { return ReplayGoalOffset(spec) + 1 + 4; }

std::string MakeReplay(const ReplaySpec& spec) {
  std::string out = spec.magic;
  out += spec.stage;
  if (spec.stage_terminated) out.push_back('\0');
  out += spec.creator;
  if (spec.creator_terminated) out.push_back('\0');
  out.push_back(static_cast<char>(spec.check_byte ? *spec.check_byte : CreatorNameSum(spec.creator)));
  out.push_back(static_cast<char>(spec.goal_flag));
  PutU32(out, static_cast<uint32_t>(spec.count ? *spec.count : static_cast<int32_t>(spec.frames.size())));
  for (const ReplayFrame& f : spec.frames) out += EncodeReplayFrame(f);
  out += spec.trailing;
  // Only shortens: resize with a larger value would pad the file with zero bytes.
  if (spec.cut_at && *spec.cut_at < out.size()) out.resize(*spec.cut_at);
  return out;
}

bool WriteBytesFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path p(path);
  // The error code is not read; if the folder is absent, the open below fails and the result is
  // false.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still reaches the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace testsupport
