// CollisionSet and its CLSF reader.
//
// The file is text, read line by line in text mode (CR LF reads as LF), lines
// of at most 256 bytes. A number is the decimal integer at the start of its
// line (blanks skipped, anything after the digits ignored, a line without
// digits reads as 0). A path line loses its line feed.
#include "assets/collision_set.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "assets/binary_read.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

constexpr int kLineBytes = 256;

// atoi's reading, saturating instead of overflowing.
int LineNumber(const char* line) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long v = 0;
  while (std::isdigit(*p)) {
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*p - '0');
    ++p;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool IsEnd(const char* line) { return std::strcmp(line, "END\n") == 0 || std::strcmp(line, "END") == 0; }

}  // namespace

CollisionSet::CollisionSet() { CollisionSet::Clear(); }

void CollisionSet::Clear() {
  volume_count = 0;
  volumes.reset();
  part_count = 0;
  part_volume_counts.reset();
  part_first_volumes.reset();
  whole_model_count = 0;
  whole_model_first = 0;
}

void CollisionSet::Release() {
  base_shape.Release();
  for (int i = 0; i < volume_count; ++i) volumes[i].Release();
  Clear();
}

int CollisionSet::LoadCls(const char* path) {
  Release();
  FileReader reader;
  if (!reader.OpenText(path)) return 0;
  auto broken = [&] {
    Release();
    return ReportBroken(path);
  };
  char line[kLineBytes];
  if (!reader.GetLinef(line, sizeof line) || std::strcmp(line, "CLSF\n") != 0) {
    ShowErrorHr(0, "CLSFファイルではありません。");
    return 0;
  }

  if (!reader.GetLinef(line, sizeof line)) return broken();
  const int parts = LineNumber(line);
  if (parts < 0 || parts > kMaxParts) return broken();
  part_volume_counts.reset(new (std::nothrow) int[parts > 0 ? parts : 1]());
  part_first_volumes.reset(new (std::nothrow) int[parts > 0 ? parts : 1]());
  if (!part_volume_counts || !part_first_volumes) {
    Release();
    ShowError(kNoMemoryText);
    return 0;
  }
  part_count = parts;

  if (!reader.GetLinef(line, sizeof line)) return broken();
  CutNewline(line);
  if (!base_shape.LoadCol(line)) {
    Release();
    return 0;
  }
  if (!reader.GetLinef(line, sizeof line)) return broken();  // not used
  if (!reader.GetLinef(line, sizeof line)) return broken();
  const int count = LineNumber(line);
  if (count < 0 || count > BytesLeft(reader)) return broken();  // each volume needs its path line
  volumes.reset(new (std::nothrow) CollisionShape[count > 0 ? count : 1]);
  if (!volumes) {
    Release();
    ShowError(kNoMemoryText);
    return 0;
  }
  volume_count = count;
  for (int i = 0; i < count; ++i) {
    if (!reader.GetLinef(line, sizeof line)) return broken();
    CutNewline(line);
    volumes[i].LoadCol(line);  // a volume that fails stays empty
  }

  // One line not used, then the binding records up to "END" or the end.
  if (!reader.GetLinef(line, sizeof line)) return 1;
  bool reported = false;
  for (;;) {
    if (!reader.GetLinef(line, sizeof line) || IsEnd(line)) return 1;
    const int part = LineNumber(line);
    if (!reader.GetLinef(line, sizeof line)) return 1;  // a half record at the end
    const int n = LineNumber(line);
    if (!reader.GetLinef(line, sizeof line)) return 1;
    const int first = LineNumber(line);
    if (n < 0 || first < 0 || static_cast<long long>(first) + n > volume_count) {
      if (!reported) ReportBroken(path);
      reported = true;
    } else if (part < 0) {
      whole_model_count = n;
      whole_model_first = first;
    } else if (part < part_count) {
      part_volume_counts[part] = n;
      part_first_volumes[part] = first;
    }
    if (!reader.GetLinef(line, sizeof line)) return 1;  // not used
  }
}
