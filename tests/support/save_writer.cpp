/*
 * Builds the bytes of a game save and of a stage list in memory from plain specs. The defaults
 * give consistent output, while the optional fields let a count disagree with its contents or the
 * save end early.
 */
#include "support/save_writer.h"

#include <utility>

namespace testsupport {

namespace {

void PutI32(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string MakeGameSav(const SaveSpec& spec) {
  std::string out = spec.magic;
  // A forced count is written as it stands, so it may be negative or differ from the records that
  // follow.
  PutI32(out, spec.n ? *spec.n : static_cast<int32_t>(spec.records.size()));
  // Each record takes 12 bytes, so with a four-byte magic record k starts at 8 + 12k, record 2 at
  // 32.
  for (const SaveRecordSpec& r : spec.records) {
    PutI32(out, r.best_time);
    PutI32(out, r.best_score);
    out.push_back(static_cast<char>(r.cleared));
    out.push_back(static_cast<char>(r.complete));
    out.push_back(static_cast<char>(r.reserved[0]));
    out.push_back(static_cast<char>(r.reserved[1]));
  }
  // The cut can only shorten: an offset at or past the end leaves the bytes whole.
  if (spec.cut_at && *spec.cut_at < out.size()) out.resize(*spec.cut_at);
  return out;
}

SaveRecordSpec SampleSaveRecord(int k) {
  SaveRecordSpec r;
  r.best_time = 3600 + 17 * k;
  r.best_score = 100000 + 1000 * k;
  r.cleared = 1;
  r.complete = static_cast<uint8_t>(k % 2);
  r.reserved[0] = static_cast<uint8_t>(0x10 + k);
  r.reserved[1] = static_cast<uint8_t>(0x80 + k);
  return r;
}

std::string MakeStageList(const StageListSpec& spec) {
  const std::string eol = spec.crlf ? "\r\n" : "\n";
  std::vector<std::string> lines;
  lines.push_back(spec.count_line ? *spec.count_line : std::to_string(spec.paths.size()));
  lines.insert(lines.end(), spec.paths.begin(), spec.paths.end());
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || spec.final_line_end) out += eol;
  }
  return out;
}

std::string MakeStageList(std::optional<std::string> count_line, std::vector<std::string> paths, bool crlf,
                          bool final_line_end) {
  StageListSpec spec;
  spec.count_line = std::move(count_line);
  spec.paths = std::move(paths);
  spec.crlf = crlf;
  spec.final_line_end = final_line_end;
  return MakeStageList(spec);
}

std::string LongStagePath(size_t n) {
  std::string path = "stage/";
  // Below six bytes the append is skipped and the resize shortens the prefix: n = 3 gives "sta".
  if (n > path.size()) path.append(n - path.size(), 'x');
  path.resize(n);
  return path;
}

}  // namespace testsupport
