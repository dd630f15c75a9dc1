#pragma once
// The collision volumes of one articulated model: a base sphere, a list of
// volumes, and bindings that attach runs of those volumes to parts of the
// model (or to the model as a whole), read from a CLSF text file. The set
// owns its shapes; objects that install it borrow or copy them.
#include <memory>

#include "assets/collision_shape.h"

class CollisionSet {
 public:
  static constexpr int kMaxParts = 65536;  // a part count beyond it marks a broken file

  CollisionSet();
  virtual ~CollisionSet() = default;
  CollisionSet(const CollisionSet&) = delete;
  CollisionSet& operator=(const CollisionSet&) = delete;

  // Every count 0, every array none (the base shape is left to Release).
  virtual void Clear();
  // Reads a CLSF file into an empty set:
  //   "CLSF", part count N, base volume path, (ignored), volume count M,
  //   M volume paths, (ignored), then records {part (-1: the whole model),
  //   count, first volume, (ignored)} up to "END" or the end of the file.
  // A volume that fails to load stays empty (kind 0) and loading goes on.
  // 0 on failure, the set released: a missing file (the reader's message),
  // a wrong first line ("CLSFファイルではありません。"), a base volume that
  // fails (its loader's message), a negative or impossible count
  // ("<path>が壊れています。"). A record naming volumes outside the set is
  // ignored, reported once per file.
  int LoadCls(const char* path);
  // Releases the base shape and every volume, frees the arrays, then Clear.
  void Release();

  CollisionShape base_shape;  // the base sphere
  int volume_count;           // M
  std::unique_ptr<CollisionShape[]> volumes;
  int part_count;                             // N: parts the bindings may name
  std::unique_ptr<int[]> part_volume_counts;  // per part: volumes attached (0: none)
  std::unique_ptr<int[]> part_first_volumes;  // per part: its first volume
  int whole_model_count;                      // volumes attached to the model as a whole
  int whole_model_first;
};
