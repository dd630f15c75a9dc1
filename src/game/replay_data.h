#pragma once
// A run recorded as one record per frame (position, rotation, the three input
// masks, the state number), grown while recording, saved as an RPL1 file and
// loaded back for playback and ghosts.
//
// RPL1 file, little-endian, no alignment:
//   "RPL1" | stage base path + NUL | creator name + NUL | check byte
//   (ReplayNameSum of the name) | goal flag (u8, nonzero: the run reached
//   the goal) | count (i32) | count x 36-byte frame records
// Each string holds at most 255 bytes before its NUL. The count is also the
// run's time in frames.
#include <cstddef>
#include <cstdint>

#include "engine/vector3.h"

class FileReplacer;

// One frame of a run. Files hold the same 36 bytes, encoded field by field.
struct FrameRecord {
  Vec3 position;
  Vec3 rotation;      // radians: pitch x, yaw y, roll z
  uint16_t held;      // input masks (input/button_masks.h) as the player hands them
  uint16_t pressed;
  uint16_t released;
  uint16_t reserved;  // written as 0, never read
  int32_t state;      // the player's state number
};
static_assert(sizeof(FrameRecord) == 36);

inline constexpr size_t kFrameRecordBytes = 36;
// The most records a replay holds: 4 h 51 min at 60 frames per second. A
// recording stops growing there, and every reader refuses a larger count.
inline constexpr int kReplayMaxRecords = 1048576;
inline constexpr size_t kReplayStringBytes = 256;  // a header string with its NUL, at most
// magic + both strings at their longest + check byte + goal flag + count
inline constexpr size_t kReplayMaxHeaderBytes = 4 + 2 * kReplayStringBytes + 1 + 1 + 4;
inline constexpr int64_t kReplayMaxFileBytes =
    static_cast<int64_t>(kReplayMaxHeaderBytes) + static_cast<int64_t>(kFrameRecordBytes) * kReplayMaxRecords;
// Coordinates and angles beyond this are refused: the largest coordinate the
// game uses is the broom's parking place at 1e7, and larger values overflow
// to infinity in the collision code.
inline constexpr float kReplayMaxMagnitude = 1e7f;
// States run from -1 to 3999 (the player picks bodies and volume sets by
// state / 1000).
inline constexpr int32_t kReplayMinState = -1;
inline constexpr int32_t kReplayMaxState = 3999;

// What is wrong with an RPL1 file, in the order the checks are made.
enum class ReplayStatus : uint8_t {
  kOk,
  kCannotOpen,      // the file cannot be opened
  kNotRpl1,         // no "RPL1" at the start (also a file under 4 bytes)
  kStringNoNul,     // a stage string or creator name without NUL within 256 bytes
  kHeaderCut,       // the file ends inside the header (also inside a string)
  kCountBelowOne,   // a replay needs at least one record
  kCountOverLimit,  // more than kReplayMaxRecords
  kSizeMismatch,    // file size differs from header + 36 x count
  kBadNumber,       // a position or rotation NaN, infinite or beyond kReplayMaxMagnitude
  kBadState,        // a state outside kReplayMinState..kReplayMaxState
  kWrongCheckByte,  // all else sound, but the check byte is not the name's sum
};
const char* ReplayStatusName(ReplayStatus status);
// The file is fit to play: LoadFile takes it. A wrong check byte is still
// playable; each opener refuses it with its own message.
inline bool ReplayPlayable(ReplayStatus s) { return s == ReplayStatus::kOk || s == ReplayStatus::kWrongCheckByte; }

// The header as the openers need it. Fields are filled as far as the file
// could be read.
struct ReplayHeader {
  char stage[kReplayStringBytes];         // terminated
  char creator_name[kReplayStringBytes];  // terminated
  uint8_t check_byte;
  bool name_sum_ok;       // check_byte == ReplayNameSum(creator_name)
  uint8_t goal_flag;      // the byte as stored; nonzero counts as set
  int32_t count;          // records the header announces
  int64_t goal_offset;    // just after the check byte: the offset an opener passes to LoadFile
  int64_t records_offset; // where record 0 starts
  int64_t file_size;
  bool size_ok;           // file_size == records_offset + 36 x count
};

// 8-bit sum of the bytes of a NUL-terminated text, taken as unsigned bytes
// (Shift-JIS bytes above 0x7F count as such); 0 for "" and for null.
uint8_t ReplayNameSum(const char* text);

void EncodeFrameRecord(const FrameRecord& record, uint8_t* out);  // 36 bytes; reserved written as 0
void DecodeFrameRecord(const uint8_t* in, FrameRecord& record);   // reserved set to 0
// kOk, kBadNumber or kBadState for one record's values.
ReplayStatus CheckFrameRecord(const FrameRecord& record);

// Writes the header (magic to count) into out, which holds
// kReplayMaxHeaderBytes; returns its length, 0 when a string is longer
// than 255 bytes.
size_t EncodeReplayHeader(const char* stage, const char* creator_name, uint8_t check_byte, uint8_t goal_flag,
                          int32_t count, uint8_t* out);

// Checks of an RPL1 image in memory; nothing is shown. `bytes` holds the
// first `size` bytes of a file of `file_size` bytes (at least its header, or
// the whole file when it is shorter).
ReplayStatus ParseReplayHeader(const uint8_t* bytes, size_t size, int64_t file_size, ReplayHeader& out);
// The header and every record of a whole file image.
ReplayStatus CheckReplayImage(const uint8_t* bytes, size_t size, ReplayHeader& out);
// The header reader of every replay opener: reads the header of the file at
// `path` and its size. Shows nothing; the opener shows its own message.
ReplayStatus ReadReplayHeader(const char* path, ReplayHeader& out);

class ReplayData {
 public:
  ReplayData();
  virtual ~ReplayData();  // frees the buffers
  ReplayData(const ReplayData&) = delete;
  ReplayData& operator=(const ReplayData&) = delete;

  virtual void Clear();  // every member 0 or null (owns nothing)
  void Release();        // frees both buffers, then Clear

  // A recording buffer of n records (n below 1 makes 1, above the limit the
  // limit). 0: the allocation failed ("これ以上リプレイを保存できません。"),
  // nothing is recorded until a reset allocates again.
  int Create(int n);
  // Starts a new recording: count, failed and goal flag 0. A buffer that
  // grew is given up for one of initial_capacity records; one that never
  // grew (a loaded one too) is kept, so recording continues in it.
  void ResetForRecording();
  // Appends one record. A full buffer doubles; the records of the old one
  // are copied over one per call, so no call copies more than one.
  void Record(const Vec3& position, const Vec3& rotation, uint16_t held, uint16_t pressed, uint16_t released,
              int32_t state);

  // Playback. The next record and 1, or 0 after the last one.
  int Next(Vec3& position, Vec3& rotation, uint16_t& held, uint16_t& pressed, uint16_t& released, int32_t& state);
  void Rewind();  // the next record is record 0 again
  // Position, rotation and held mask of record 0 (zeros when no buffer).
  void PeekFirst(Vec3& position, Vec3& rotation, uint16_t& held) const;

  // Writes the run as an RPL1 file (creator name from game.ini at this
  // moment) through "<path>.tmp" and a rename. 0: "%sを開くのに失敗" or
  // "%sの書き込みに失敗" shown, an old file at path unchanged.
  int SaveFile(const char* path, const char* stage);
  // Takes the records of an RPL1 file for playback. offset 0 reads the whole
  // header; otherwise offset must be the goal offset the header reader gave.
  // The whole file is checked first; 0 (message shown) leaves the object as
  // it was, so a replay loaded before still plays.
  int LoadFile(const char* path, long offset);
  // LoadFile's checks and taking on a file image in memory; `path` names it
  // in the messages.
  int LoadBytes(const uint8_t* bytes, size_t size, long offset, const char* path);

  int count;               // records recorded; during playback the index of the next record
  int capacity;            // records the buffer holds; after a load the records loaded
  int initial_capacity;    // capacity given to Create; a reset after growth returns to it
  uint8_t failed;          // 1: the buffer could not grow; further records are dropped
  uint8_t goal_flag;       // header goal flag: set by the caller before saving, read on loading
  FrameRecord* records;    // current buffer (MemAlloc)
  FrameRecord* old_records;  // buffer before the last doubling, copied over lazily; null when none

 private:
  void FreeBuffers();
  void WriteRecords(FileReplacer& out);
};
