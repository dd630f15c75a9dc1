#pragma once
// The ordered list of stages (their base paths, from system/stage_set.txt)
// and one save record per stage, kept in game.sav in the current directory.
// Depends on the engine only: the ranking threads load an instance of their
// own on their worker thread.
//
// system/stage_set.txt (text, LF or CR LF): line 1 the stage count, then one
// base path per line in play order, each at most 255 bytes.
// game.sav (little-endian): "GCFG" | n (i32) | n x 12-byte StageRecord, in
// list order.
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kNoBestTime = 0x7FFFFFFF;
inline constexpr size_t kStageRecordBytes = 12;
inline constexpr size_t kStageNameBytes = 256;  // one slot of the names block, NUL included

struct StageRecord {
  int32_t best_time;    // frames; kNoBestTime when the stage has none
  int32_t best_score;
  uint8_t cleared;      // 1 once the stage's goal was reached
  uint8_t complete;     // 1 once it was cleared with all five ribbons
  uint8_t reserved[2];  // 0 in a fresh record; a loaded record writes back what it read
};
static_assert(sizeof(StageRecord) == 12);

StageRecord FreshStageRecord();  // no time, score 0, neither flag, reserved 0
void EncodeStageRecord(const StageRecord& record, uint8_t* out);  // 12 bytes
void DecodeStageRecord(const uint8_t* in, StageRecord& record);

enum class SaveDataStatus : uint8_t {
  kOk,
  kWrongType,      // no "GCFG" at the start
  kCountMismatch,  // n negative or greater than the stage count
};
// Reads a game.sav image over `stage_count` records: every record fresh
// first, then the complete records of the first n. A file cut short keeps
// the records it holds whole (a file too short for n counts as n = 0).
// *records_read: the records taken. Shows nothing.
SaveDataStatus ParseSaveData(const uint8_t* bytes, size_t size, int stage_count, StageRecord* records,
                             int* records_read);

class StageFile {
 public:
  StageFile();
  virtual ~StageFile();  // frees the list
  StageFile(const StageFile&) = delete;
  StageFile& operator=(const StageFile&) = delete;

  virtual void Clear();  // count 0, no names, no records (owns nothing)
  void Free();           // frees names and records, then Clear

  // Reads the stage list at `path`, then LoadBestScore("game.sav"). A list
  // that cannot be read leaves the object empty and returns 0; when only
  // game.sav is refused the list stays loaded and the result is 0. A list
  // held before is freed first.
  int Load(const char* path);
  // Copies stage n's base path into out (256 bytes); out of range:
  // "StageFile::GetStageFileName/ステージ数を越えています。" and "".
  void GetStageFileName(int n, char* out) const;
  // Reads the records from `path`; a missing file is no error (all fresh).
  // 0 with its message for a wrong file type or a record count that does not
  // fit the list.
  int LoadBestScore(const char* path);
  // Writes game.sav through "game.sav.tmp" and a rename. 0 with its message
  // when it cannot be written; the old file and the records in memory stay.
  int SaveBestScore();
  void SetCleared(int n);   // record n's cleared flag := 1; n outside the list: nothing
  void SetComplete(int n);  // record n's complete flag := 1; n outside the list: nothing
  // Index of the stage whose base path equals path byte for byte; -1 when none.
  int FindStage(const char* path) const;

  char* names;           // count slots of kStageNameBytes, each terminated
  int count;             // stages in the list
  StageRecord* records;  // count records, in list order
};
