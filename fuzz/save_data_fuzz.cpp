// libFuzzer harness of the save data. Mode 1: the first byte is the stage
// count (0 to 255) and the rest a game.sav image; an accepted image leaves
// the records beyond its count fresh and its first records encode back to
// the input. Mode 2: the whole input is system/stage_set.txt for the stage
// list reader, in a scratch folder of its own.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "stage/stage_file.h"

namespace {

using fuzzharness::Platform;
using fuzzharness::Require;

void CheckSaveImage(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int stage_count = data[0];
  const uint8_t* sav = data + 1;
  const size_t sav_size = size - 1;
  std::vector<StageRecord> records(static_cast<size_t>(stage_count) + 1);
  int read = -1;
  const SaveDataStatus status = ParseSaveData(sav, sav_size, stage_count, records.data(), &read);
  if (status != SaveDataStatus::kOk) {
    Require(read == 0);
    return;
  }
  int32_t n = 0;
  if (sav_size >= 8) std::memcpy(&n, sav + 4, 4);  // little-endian host
  const size_t whole = sav_size >= 8 ? (sav_size - 8) / kStageRecordBytes : 0;
  Require(n >= 0 && n <= stage_count);
  Require(read == (whole < static_cast<size_t>(n) ? static_cast<int>(whole) : n));
  const StageRecord fresh = FreshStageRecord();
  for (int i = 0; i < stage_count; ++i) {
    uint8_t bytes[kStageRecordBytes];
    EncodeStageRecord(records[static_cast<size_t>(i)], bytes);
    if (i < read) {
      Require(std::memcmp(bytes, sav + 8 + static_cast<size_t>(i) * kStageRecordBytes, kStageRecordBytes) == 0);
    } else {
      uint8_t fresh_bytes[kStageRecordBytes];
      EncodeStageRecord(fresh, fresh_bytes);
      Require(std::memcmp(bytes, fresh_bytes, kStageRecordBytes) == 0);
    }
  }
}

void CheckStageList(const uint8_t* data, size_t size) {
  FILE* f = std::fopen("system/stage_set.txt", "wb");
  Require(f != nullptr);
  Require(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
  StageFile list;
  list.Load("system/stage_set.txt");
  Require(list.count >= 0);
  for (int i = 0; i < list.count; ++i) {
    const char* name = list.names + static_cast<size_t>(i) * kStageNameBytes;
    Require(strnlen(name, kStageNameBytes) < kStageNameBytes);
    const int found = list.FindStage(name);
    Require(found >= 0 && found <= i);
    Require(list.records[i].best_time == kNoBestTime);
  }
  // The headless platform logs every open and message: drop the logs within
  // the run, so that each run frees what it allocated (libFuzzer runs a leak
  // scan after any run that does not), and error.txt with them.
  Platform().files.Reset();
  Platform().dialogs.Reset();
  std::remove("error.txt");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::StartInScratchFolder("save_data");
  Require(mkdir("system", 0755) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckSaveImage(data, size);
  CheckStageList(data, size);
  return 0;
}
