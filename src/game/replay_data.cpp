// ReplayData: recording with lazy growth, playback, and the RPL1 file.
#include "game/replay_data.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/settings.h"
#include "engine/file_replacer.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr const char* kGrowthFailed = "これ以上リプレイを保存できません。";
constexpr const char* kLoadNoMemory = "ReplayData::LoadFile/メモリの確保に失敗";
constexpr const char* kLoadCannotOpen = "ReplayData::LoadFile/ファイルを開くのに失敗";

FrameRecord* AllocRecords(int64_t n) {
  return static_cast<FrameRecord*>(MemAlloc(static_cast<size_t>(n) * sizeof(FrameRecord)));
}

void ShowWithPath(const char* format, const char* path) {
  char message[512];
  std::snprintf(message, sizeof message, format, path ? path : "");
  ShowError(message);
}

}  // namespace

ReplayData::ReplayData() { Clear(); }

ReplayData::~ReplayData() { FreeBuffers(); }

void ReplayData::Clear() {
  count = 0;
  capacity = 0;
  initial_capacity = 0;
  failed = 0;
  goal_flag = 0;
  records = nullptr;
  old_records = nullptr;
}

void ReplayData::FreeBuffers() {
  MemFree(records);
  MemFree(old_records);
  records = nullptr;
  old_records = nullptr;
}

void ReplayData::Release() {
  FreeBuffers();
  Clear();
}

int ReplayData::Create(int n) {
  FreeBuffers();
  // Never an empty buffer: capacity 0 would double to 0.
  if (n < 1) n = 1;
  if (n > kReplayMaxRecords) n = kReplayMaxRecords;
  initial_capacity = n;
  count = 0;
  failed = 0;
  records = AllocRecords(n);
  if (!records) {
    capacity = 0;
    failed = 1;
    ShowError(kGrowthFailed);
    return 0;
  }
  capacity = n;
  return 1;
}

void ReplayData::ResetForRecording() {
  count = 0;
  failed = 0;
  goal_flag = 0;
  if (!old_records && records) return;  // never grew: recording continues in this buffer
  FreeBuffers();
  const int n = initial_capacity < 1 ? 1 : initial_capacity;
  records = AllocRecords(n);
  if (!records) {
    capacity = 0;
    failed = 1;
    ShowError(kGrowthFailed);
    return;
  }
  capacity = n;
}

void ReplayData::Record(const Vec3& position, const Vec3& rotation, uint16_t held, uint16_t pressed,
                        uint16_t released, int32_t state) {
  if (failed) return;  // the failure was reported once; the old buffer keeps the run
  if (count >= capacity) {
    const int64_t grown = capacity > 0 ? static_cast<int64_t>(capacity) * 2 : 1;
    MemFree(old_records);
    old_records = records;  // full: holds every record so far
    records = grown <= kReplayMaxRecords ? AllocRecords(grown) : nullptr;
    if (!records) {
      // A doubling past the limit counts as a failed allocation, so no file
      // is saved that a reader would refuse.
      failed = 1;
      ShowError(kGrowthFailed);
      return;
    }
    capacity = static_cast<int>(grown);
  }
  if (old_records) {
    // One record of the old buffer per call: index count - capacity/2 runs
    // through the old buffer's capacity/2 records until this one is full.
    const int from = count - capacity / 2;
    records[from] = old_records[from];
  }
  FrameRecord& r = records[count];
  r.position = position;
  r.rotation = rotation;
  r.held = held;
  r.pressed = pressed;
  r.released = released;
  r.reserved = 0;
  r.state = state;
  ++count;
}

int ReplayData::Next(Vec3& position, Vec3& rotation, uint16_t& held, uint16_t& pressed, uint16_t& released,
                     int32_t& state) {
  if (!records || count < 0 || count >= capacity) return 0;
  const FrameRecord& r = records[count];
  position = r.position;
  rotation = r.rotation;
  held = r.held;
  pressed = r.pressed;
  released = r.released;
  state = r.state;
  ++count;
  return 1;
}

void ReplayData::Rewind() { count = 0; }

void ReplayData::PeekFirst(Vec3& position, Vec3& rotation, uint16_t& held) const {
  if (!records || capacity < 1) {
    position = {0.0f, 0.0f, 0.0f};
    rotation = {0.0f, 0.0f, 0.0f};
    held = 0;
    return;
  }
  position = records[0].position;
  rotation = records[0].rotation;
  held = records[0].held;
}

void ReplayData::WriteRecords(FileReplacer& out) {
  // After a failed growth the old buffer holds the whole run. Otherwise the
  // lazy copy is finished first, so records not yet copied are saved too.
  const FrameRecord* from = records;
  if (failed) {
    from = old_records;
  } else if (old_records) {
    for (int i = count - capacity / 2; i < capacity / 2; ++i) records[i] = old_records[i];
  }
  if (!from) return;
  constexpr int kChunk = 256;
  uint8_t chunk[kChunk * kFrameRecordBytes];
  for (int i = 0; i < count && out.ok();) {
    int n = 0;
    for (; n < kChunk && i < count; ++n, ++i) EncodeFrameRecord(from[i], chunk + n * kFrameRecordBytes);
    out.Write(chunk, static_cast<size_t>(n) * kFrameRecordBytes);
  }
}

int ReplayData::SaveFile(const char* path, const char* stage) {
  const std::string name = ReadCreatorName();
  // A recording without a buffer to read from saves as an empty run.
  const int saved = (failed ? old_records : records) ? count : 0;
  uint8_t header[kReplayMaxHeaderBytes];
  const size_t header_bytes =
      EncodeReplayHeader(stage, name.c_str(), ReplayNameSum(name.c_str()), goal_flag, saved, header);
  if (header_bytes == 0) {  // a stage string no reader could take back
    ShowWithPath("%sの書き込みに失敗", path);
    return 0;
  }
  FileReplacer out(path);
  if (!out.Open()) {
    ShowWithPath("%sを開くのに失敗", path);
    return 0;
  }
  out.Write(header, header_bytes);
  if (saved) WriteRecords(out);
  if (!out.Commit()) {
    ShowWithPath("%sの書き込みに失敗", path);
    return 0;
  }
  return 1;
}

int ReplayData::LoadFile(const char* path, long offset) {
  std::unique_ptr<plat::File> file;
  if (plat::Installed().files->Open(path ? path : "", plat::OpenMode::ReadBinary, file) != plat::Status::Ok) {
    ShowError(kLoadCannotOpen);
    return 0;
  }
  const int64_t size = file->Size();
  // A file larger than any replay is refused without being read.
  if (size < 0 || size > kReplayMaxFileBytes) {
    file->Close();
    ShowWithPath("ReplayData::LoadFile/%sが壊れています。", path);
    return 0;
  }
  const size_t want = static_cast<size_t>(size);
  uint8_t* bytes = static_cast<uint8_t*>(MemAlloc(want ? want : 1));
  if (!bytes) {
    file->Close();
    ShowError(kLoadNoMemory);
    return 0;
  }
  const size_t got = want ? file->Read(bytes, want) : 0;
  file->Close();
  int result = 0;
  if (got != want) {
    ShowWithPath("ReplayData::LoadFile/%sが壊れています。", path);
  } else {
    result = LoadBytes(bytes, want, offset, path);
  }
  MemFree(bytes);
  return result;
}

int ReplayData::LoadBytes(const uint8_t* bytes, size_t size, long offset, const char* path) {
  ReplayHeader header;
  const ReplayStatus status = CheckReplayImage(bytes, size, header);
  // The check byte is the openers' test; everything else is refused here.
  if (!ReplayPlayable(status) || (offset != 0 && offset != header.goal_offset)) {
    ShowWithPath("ReplayData::LoadFile/%sが壊れています。", path);
    return 0;
  }
  FrameRecord* loaded = AllocRecords(header.count);
  if (!loaded) {
    ShowError(kLoadNoMemory);
    return 0;
  }
  const uint8_t* p = bytes + header.records_offset;
  for (int32_t i = 0; i < header.count; ++i, p += kFrameRecordBytes) DecodeFrameRecord(p, loaded[i]);
  // Only now, with the new records in hand, is the old run given up.
  FreeBuffers();
  records = loaded;
  capacity = header.count;
  count = 0;
  failed = 0;
  goal_flag = header.goal_flag;
  return 1;
}
