// StageFile: the stage list of system/stage_set.txt and the save records of
// game.sav.
#include "stage/stage_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/file_replacer.h"
#include "platform/files.h"

namespace {

constexpr const char* kSavePath = "game.sav";
constexpr const char* kLineTooLong = "GetLinefが領域を越えました。";

void PutI32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The count line read as atoi does, without its overflow: out-of-range
// values stop at the int limits.
int ParseCount(const char* text) {
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

enum class Line { kRead, kEnd, kTooLong };

// One list line into line (kStageNameBytes + 1 bytes: 255 bytes of path,
// the line feed and the NUL), its line feed removed. A line that does not end
// within 256 bytes is a path of 256 bytes or more.
Line ReadListLine(FileReader& reader, char* line) {
  if (!reader.GetLinef(line, static_cast<int>(kStageNameBytes + 1))) return Line::kEnd;
  const size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') {
    line[n - 1] = '\0';
    return Line::kRead;
  }
  // No line feed: the file's last line, unless the buffer filled up.
  return n >= kStageNameBytes ? Line::kTooLong : Line::kRead;
}

}  // namespace

StageRecord FreshStageRecord() {
  StageRecord r;
  r.best_time = kNoBestTime;
  r.best_score = 0;
  r.cleared = 0;
  r.complete = 0;
  r.reserved[0] = 0;
  r.reserved[1] = 0;
  return r;
}

void EncodeStageRecord(const StageRecord& r, uint8_t* out) {
  PutI32(out + 0, r.best_time);
  PutI32(out + 4, r.best_score);
  out[8] = r.cleared;
  out[9] = r.complete;
  out[10] = r.reserved[0];
  out[11] = r.reserved[1];
}

void DecodeStageRecord(const uint8_t* in, StageRecord& r) {
  r.best_time = GetI32(in + 0);
  r.best_score = GetI32(in + 4);
  r.cleared = in[8];
  r.complete = in[9];
  r.reserved[0] = in[10];
  r.reserved[1] = in[11];
}

SaveDataStatus ParseSaveData(const uint8_t* bytes, size_t size, int stage_count, StageRecord* records,
                             int* records_read) {
  if (records_read) *records_read = 0;
  for (int i = 0; i < stage_count; ++i) records[i] = FreshStageRecord();
  if (size < 4 || std::memcmp(bytes, "GCFG", 4) != 0) return SaveDataStatus::kWrongType;
  // Too short to hold n: nothing to take.
  const int32_t n = size < 8 ? 0 : GetI32(bytes + 4);
  if (n < 0 || n > stage_count) return SaveDataStatus::kCountMismatch;
  // Record by record: a file cut short keeps its complete records, and a
  // partial one stays fresh.
  const size_t whole = (size - (size < 8 ? size : 8)) / kStageRecordBytes;
  const int take = whole < static_cast<size_t>(n) ? static_cast<int>(whole) : n;
  for (int i = 0; i < take; ++i) DecodeStageRecord(bytes + 8 + i * kStageRecordBytes, records[i]);
  if (records_read) *records_read = take;
  return SaveDataStatus::kOk;
}

StageFile::StageFile() { Clear(); }

StageFile::~StageFile() {
  MemFree(names);
  MemFree(records);
}

void StageFile::Clear() {
  names = nullptr;
  count = 0;
  records = nullptr;
}

void StageFile::Free() {
  MemFree(names);
  MemFree(records);
  Clear();
}

int StageFile::Load(const char* path) {
  Free();
  FileReader reader;
  if (!reader.OpenText(path)) return 0;
  char line[kStageNameBytes + 1];
  Line got = ReadListLine(reader, line);
  if (got == Line::kTooLong) {
    ShowError(kLineTooLong);
    return 0;
  }
  // A count that is no positive number gives an empty list; a count above
  // the lines present gives the lines present (no stages with empty paths).
  const int declared = got == Line::kRead ? ParseCount(line) : 0;
  std::string block;
  int lines = 0;
  while (lines < declared) {
    got = ReadListLine(reader, line);
    if (got == Line::kEnd) break;
    if (got == Line::kTooLong) {
      ShowError(kLineTooLong);
      return 0;
    }
    const size_t n = std::strlen(line);
    block.append(line, n);
    block.append(kStageNameBytes - n, '\0');
    ++lines;
  }
  reader.Close();
  if (lines > 0) {
    names = static_cast<char*>(MemAlloc(block.size()));
    records = static_cast<StageRecord*>(MemAlloc(static_cast<size_t>(lines) * sizeof(StageRecord)));
    if (!names || !records) {
      Free();
      ShowError("StageFile::Load/メモリの確保に失敗");
      return 0;
    }
    std::memcpy(names, block.data(), block.size());
    count = lines;
  }
  return LoadBestScore(kSavePath);
}

void StageFile::GetStageFileName(int n, char* out) const {
  if (n < 0 || n >= count || !names) {
    ShowError("StageFile::GetStageFileName/ステージ数を越えています。");
    if (out) out[0] = '\0';
    return;
  }
  if (out) std::memcpy(out, names + static_cast<size_t>(n) * kStageNameBytes, kStageNameBytes);
}

int StageFile::LoadBestScore(const char* path) {
  for (int i = 0; i < count; ++i) records[i] = FreshStageRecord();
  if (!FileReader::Exists(path)) return 1;  // no save yet: every stage fresh
  FileReader reader;
  if (!reader.OpenBinary(path)) return 0;
  // Only the part that can matter is read: the header and count records.
  const int64_t size = reader.stream->Size();
  const int64_t useful = 8 + static_cast<int64_t>(kStageRecordBytes) * count;
  const size_t want = static_cast<size_t>(size < 0 ? 0 : size < useful ? size : useful);
  uint8_t* bytes = static_cast<uint8_t*>(MemAlloc(want ? want : 1));
  if (!bytes) {
    ShowError("StageFile::LoadBestScore/メモリの確保に失敗");
    return 0;
  }
  const size_t got = want ? reader.stream->Read(bytes, want) : 0;
  reader.Close();
  const SaveDataStatus status = ParseSaveData(bytes, got, count, records, nullptr);
  MemFree(bytes);
  switch (status) {
    case SaveDataStatus::kOk:
      return 1;
    case SaveDataStatus::kWrongType:
      ShowError("StageFile::LoadBestScore/ファイルタイプが違います。");
      return 0;
    case SaveDataStatus::kCountMismatch:
      ShowError("StageFile::LoadBestScore/ステージ数が合いません。");
      return 0;
  }
  return 0;
}

int StageFile::SaveBestScore() {
  FileReplacer out(kSavePath);
  if (!out.Open()) {
    ShowError("StageFile::SaveBestScore/ファイルを開くのに失敗");
    return 0;
  }
  uint8_t head[8];
  std::memcpy(head, "GCFG", 4);
  PutI32(head + 4, count);
  out.Write(head, sizeof head);
  for (int i = 0; i < count && out.ok(); ++i) {
    uint8_t bytes[kStageRecordBytes];
    EncodeStageRecord(records[i], bytes);
    out.Write(bytes, sizeof bytes);
  }
  if (!out.Commit()) {
    ShowError("StageFile::SaveBestScore/ファイルの書き込みに失敗");
    return 0;
  }
  return 1;
}

void StageFile::SetCleared(int n) {
  if (n >= 0 && n < count) records[n].cleared = 1;
}

void StageFile::SetComplete(int n) {
  if (n >= 0 && n < count) records[n].complete = 1;
}

int StageFile::FindStage(const char* path) const {
  if (!path) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names + static_cast<size_t>(i) * kStageNameBytes, path) == 0) return i;
  return -1;
}
