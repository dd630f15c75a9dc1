#pragma once
// Writer of RPL1 replay files for fixtures, sample demos and fuzz seeds.
// Plain C++ (no test framework), so tools can build it too. It encodes the
// layout on its own, byte by byte, and can break one thing at a time: the
// magic, a string without NUL, the check byte, the count, trailing bytes, a
// cut at any offset, and any value of any record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ReplayFrame {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll
  uint16_t held = 0;
  uint16_t pressed = 0;
  uint16_t released = 0;
  uint16_t reserved = 0;  // the game writes 0 and must ignore any value here
  int32_t state = 0;
};

// Frame i of the sample runs: position (i, 2i, 3i), rotation
// (i / 1000, -i / 500, 0.25), masks derived from i, state 1000 + i (kept in
// the game's state range by wrapping below 4000).
ReplayFrame SampleFrame(int i);
std::vector<ReplayFrame> SampleFrames(int n);

// The six float fields of a frame, for breaking one of them.
enum class ReplayField { kPosX, kPosY, kPosZ, kRotX, kRotY, kRotZ };
float& FrameField(ReplayFrame& frame, ReplayField field);
const char* ReplayFieldName(ReplayField field);

// The check byte of a creator name, summed here on its own (unsigned bytes,
// modulo 256).
uint8_t CreatorNameSum(std::string_view name);

struct ReplaySpec {
  std::string magic = "RPL1";             // written as given (any length)
  std::string stage = "stage/st01/st01";
  std::string creator = " ";              // the game's default name
  bool stage_terminated = true;           // false: no NUL after the stage string
  bool creator_terminated = true;
  std::optional<uint8_t> check_byte;      // forced; default the name's sum
  uint8_t goal_flag = 1;
  std::optional<int32_t> count;           // forced; default the number of frames
  std::vector<ReplayFrame> frames;
  std::string trailing;                   // bytes after the records
  std::optional<size_t> cut_at;           // the file ends at this offset
};

std::string MakeReplay(const ReplaySpec& spec);
// Offset just after the check byte (the goal flag's), and of record 0, for
// the spec as written before any cut.
size_t ReplayGoalOffset(const ReplaySpec& spec);
size_t ReplayRecordsOffset(const ReplaySpec& spec);
// Encodes one frame as the file holds it (36 bytes).
std::string EncodeReplayFrame(const ReplayFrame& frame);

// Writes bytes to a file (folders made as needed); false on failure.
bool WriteBytesFile(const std::string& path, std::string_view bytes);

}  // namespace testsupport
