#pragma once
// Writers of game.sav and system/stage_set.txt for fixtures, the sample data
// and fuzz seeds. Plain C++ (no test framework), so tools can build them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct SaveRecordSpec {
  int32_t best_time = 0x7FFFFFFF;  // no time
  int32_t best_score = 0;
  uint8_t cleared = 0;
  uint8_t complete = 0;
  uint8_t reserved[2] = {0, 0};
};

struct SaveSpec {
  std::string magic = "GCFG";        // written as given
  std::optional<int32_t> n;          // forced; default the number of records
  std::vector<SaveRecordSpec> records;
  std::optional<size_t> cut_at;      // the file ends at this offset
};
std::string MakeGameSav(const SaveSpec& spec);
// A record whose fields all differ from a fresh one, from a seed k.
SaveRecordSpec SampleSaveRecord(int k);

struct StageListSpec {
  std::optional<std::string> count_line;  // default the number of paths
  std::vector<std::string> paths;
  bool crlf = false;            // CR LF line ends (a list saved on Windows)
  bool final_line_end = true;   // false: the last line ends without its line end
};
std::string MakeStageList(const StageListSpec& spec);
// The same, the fields given in their order.
std::string MakeStageList(std::optional<std::string> count_line, std::vector<std::string> paths, bool crlf,
                          bool final_line_end);
// A path line of n bytes ("stage/" then 'x's), for the over-long case.
std::string LongStagePath(size_t n);

}  // namespace testsupport
