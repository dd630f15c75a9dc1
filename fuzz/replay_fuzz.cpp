// libFuzzer harness of the RPL1 checks: the bytes are a replay file image.
// Every input goes through the header reader and the full check; an accepted
// one must encode back to the input (reserved bytes as 0) and load into a
// ReplayData that plays exactly its records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/replay_data.h"
#include "harness.h"

using fuzzharness::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::InstallPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayHeader full_header;
  const ReplayStatus full = CheckReplayImage(data, size, full_header);
  // The openers' reader sees only the header bytes and the file size.
  ReplayHeader header;
  const size_t prefix = size < kReplayMaxHeaderBytes ? size : kReplayMaxHeaderBytes;
  const ReplayStatus head = ParseReplayHeader(data, prefix, static_cast<int64_t>(size), header);
  if (!ReplayPlayable(head)) {
    Require(full == head);
    return 0;
  }
  Require(full == head || full == ReplayStatus::kBadNumber || full == ReplayStatus::kBadState);
  if (!ReplayPlayable(full)) return 0;

  const int32_t count = full_header.count;
  Require(count >= 1 && count <= kReplayMaxRecords);
  Require(static_cast<int64_t>(size) == full_header.records_offset + static_cast<int64_t>(kFrameRecordBytes) * count);

  // Encoded again from what was read, the file comes back (reserved as 0).
  std::vector<uint8_t> again(static_cast<size_t>(full_header.records_offset) + kFrameRecordBytes * count +
                             kReplayMaxHeaderBytes);
  const size_t n = EncodeReplayHeader(full_header.stage, full_header.creator_name, full_header.check_byte,
                                      full_header.goal_flag, count, again.data());
  Require(static_cast<int64_t>(n) == full_header.records_offset);
  std::vector<uint8_t> expect(data, data + size);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = n + static_cast<size_t>(i) * kFrameRecordBytes;
    FrameRecord r;
    DecodeFrameRecord(data + at, r);
    Require(CheckFrameRecord(r) == ReplayStatus::kOk);
    EncodeFrameRecord(r, again.data() + at);
    expect[at + 30] = 0;
    expect[at + 31] = 0;
  }
  Require(std::memcmp(again.data(), expect.data(), size) == 0);

  ReplayData replay;
  Require(replay.LoadBytes(data, size, 0, "fuzz.rpl") == 1);
  Require(replay.capacity == count);
  Vec3 p, r;
  uint16_t held, pressed, released;
  int32_t state;
  for (int32_t i = 0; i < count; ++i) Require(replay.Next(p, r, held, pressed, released, state) == 1);
  Require(replay.Next(p, r, held, pressed, released, state) == 0);
  // Loading at the goal offset the header reader gave works the same.
  Require(replay.LoadBytes(data, size, static_cast<long>(header.goal_offset), "fuzz.rpl") == 1);
  return 0;
}
