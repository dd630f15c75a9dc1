#pragma once
// ANI keyframe animations for a hierarchy of model parts. For every part a
// file holds nine scalar key channels, a pivot and a base rotation; CAniData
// loads one file. What it loaded (AniTable) is read-only and reference
// counted: every model part playing it holds a reference, so a Release of the
// CAniData (or a new Load into it) never pulls the keys from under a part
// that still plays them. CAniCursor evaluates one channel frame by frame.
//
// The ANI file, little-endian: "ANIF", i32 part count, i32 start frame, i32
// end frame, then per part nine channels (i32 key count n, n keys of 40
// bytes: i32 frame, i32 linear, f64 value, f64 tension, f64 continuity,
// f64 bias), f32 pivot x, y, z and f32 base rotation x, y, z.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vector3.h"

// Channel order of a part: rotation about y comes before rotation about x.
enum AniChannelIndex : int {
  kAniTx = 0, kAniTy, kAniTz,   // translation
  kAniRy, kAniRx, kAniRz,       // rotation (radians)
  kAniSx, kAniSy, kAniSz,       // scale
  kAniChannelCount
};

// The value a channel without keys holds: 0, or 1 for the scale channels.
inline float AniRestValue(int channel) { return channel >= kAniSx ? 1.0f : 0.0f; }

struct CAniKey {
  int32_t frame;      // frame number of the key
  int32_t linear;     // nonzero: the segment ending at this key is linear; 0: spline
  double value;       // channel value (radians for rotations)
  double tension;     // Kochanek-Bartels parameters of the key
  double continuity;
  double bias;
};
static_assert(sizeof(CAniKey) == 40, "a key is 40 bytes in the file and in memory");

class CAniChannel {
 public:
  CAniChannel() { Clear(); }
  virtual ~CAniChannel() = default;
  virtual void Clear();  // no keys, both indices 0

  // Index of the first key at or after `frame`; 0 for frame 0 (no search)
  // and when no key qualifies.
  int FindStartKey(int frame) const;
  // Index of the last key at or before `frame`; 0 for frame 0 (no search)
  // and when no key qualifies.
  int FindEndKey(int frame) const;

  int32_t key_count;          // n
  std::vector<CAniKey> keys;  // in increasing frame order (as stored)
  int32_t start_key;          // FindStartKey of the animation's start frame
  int32_t end_key;            // FindEndKey of its end frame
};

class CAniPart {
 public:
  CAniPart() { Clear(); }
  virtual ~CAniPart() = default;
  virtual void Clear();  // channels empty, pivot and rotation 0, base matrix identity

  CAniChannel channels[kAniChannelCount];
  Vec3 pivot;          // part space
  Vec3 base_rotation;  // about x, y, z (radians)
  // Translation(-pivot) x RotationZ x RotationX x RotationY: moved by minus
  // the pivot, then turned; there is no translation back.
  Mat4 base_matrix;
};

// One loaded file, shared by the CAniData and every part playing it.
struct AniTable {
  int32_t part_count = 0;
  int32_t start_frame = 0;
  int32_t end_frame = 0;
  std::vector<CAniPart> parts;
  uint8_t loop = 0;  // from the caller of Load: 1 restarts at the end, 0 stops

  const CAniChannel& Channel(int part, int channel) const { return parts[part].channels[channel]; }
};

class CAniData {
 public:
  CAniData() { Clear(); }
  virtual ~CAniData() = default;
  CAniData(const CAniData&) = delete;
  CAniData& operator=(const CAniData&) = delete;

  virtual void Clear();  // holds nothing: every getter answers 0

  // Loads the file; the loop flag is the caller's (the file has none).
  // 1: done. 0: reported ("%sが見つかりません。", "このファイルはANIファイルではありません。"
  // or "%sが壊れています。" for a short file or a count its data cannot
  // hold) and nothing kept. Whatever this object held before is released
  // first.
  int Load(const char* path, uint8_t loop);
  // Lets go of the loaded data (parts playing it keep their reference), then Clear.
  void Release();

  int GetPartCount() const { return table ? table->part_count : 0; }
  int GetStartFrame() const { return table ? table->start_frame : 0; }
  int GetEndFrame() const { return table ? table->end_frame : 0; }
  uint8_t GetLoop() const { return table ? table->loop : 0; }
  // Per part and channel; null / 0 for an index outside the file.
  const CAniKey* GetKeys(int part, int channel) const;
  int GetKeyCount(int part, int channel) const;
  int GetStartKey(int part, int channel) const;
  int GetEndKey(int part, int channel) const;
  // Copies the base matrix of a part (identity for an index outside the file).
  void GetBaseMatrix(int part, Mat4& out) const;

  std::shared_ptr<const AniTable> table;  // none before a successful Load

 private:
  const CAniChannel* Find(int part, int channel) const;
};

// Playback state of one channel inside one animation slot of a model part.
class CAniCursor {
 public:
  // To the start of the animation: key = start key, its value (the rest
  // value for a channel without keys), past last cleared. The cursor then
  // holds that value (linear, step 0) until the key is reached, so a first
  // key after the start frame is never evaluated as a spline with a key
  // before the first.
  void ToStart(const CAniChannel& channel, int channel_index);
  // To the end (before backward play): key = end key and its value; past
  // last unchanged; holding as above.
  void ToEnd(const CAniChannel& channel, int channel_index);

  // One frame forward / backward at clock `clock` (frames, not yet advanced)
  // and speed `speed` (frames per frame). At most one key is crossed per
  // frame. A spline segment entered at a parameter of exactly 0 or 1 takes
  // its first or second key's value; entered anywhere else it keeps last
  // frame's value for that frame. The parameter is not clamped: a cursor
  // that lags behind its key extrapolates until it reaches it. A segment of
  // no length (two keys at one frame, or keys out of order) jumps to its
  // second key's value and holds it.
  void StepForward(const CAniChannel& channel, int start_frame, int end_frame, double clock, double speed);
  void StepBackward(const CAniChannel& channel, int start_frame, int end_frame, double clock, double speed);

  int32_t key = 0;         // the key the cursor is heading for
  uint8_t past_last = 0;   // the last key (forward) or the start key (backward) has been passed
  float value = 0.0f;      // current channel value
  double step = 0.0;       // per frame: of the value (linear, ramps) or of the parameter (spline)
  double parameter = 0.0;  // t inside the current spline segment, 0 at its first key
  int32_t linear = 1;      // the current segment or ramp is linear

 private:
  // Enters the segment from `a` to `b` at clock `clock`.
  void EnterSegment(const CAniKey& a, const CAniKey& b, double clock);
};

// The Kochanek-Bartels segment from keys[first] to keys[first + 1] at
// parameter t, with the neighbours keys[first - 1] and keys[first + 2] (the
// segment's own keys at the ends of the channel). Computed in double.
// false (nothing written) when the segment is not inside the channel.
bool AniHermite(const CAniKey* keys, int n, int first, double t, double* out);
