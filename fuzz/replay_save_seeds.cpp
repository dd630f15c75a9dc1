// Writes the fuzz seeds with the fixture writers: valid files and each break
// of the writer lists. Run at build time:
//   replay_save_seeds replay|save_data <folder>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/replay_writer.h"
#include "support/save_writer.h"

namespace {

using namespace testsupport;

// Counts the seeds that could not be written; main turns any failure into exit status 1.
int g_failures = 0;

// Reports a failed write and returns, so one bad file does not keep the remaining seeds from being
// written.
void Seed(const std::string& dir, const std::string& name, const std::string& bytes) {
  if (!WriteBytesFile(dir + "/" + name, bytes)) {
    std::fprintf(stderr, "replay_save_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
    ++g_failures;
  }
}

void ReplaySeeds(const std::string& dir) {
  auto valid = [] {
    ReplaySpec s;
    s.frames = SampleFrames(3);
    return s;
  };
  struct Break {
    const char* name;
    std::function<void(ReplaySpec&)> edit;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each edit works on a spec of three sample frames. The count edits change only the claimed
  // count: count_plus_one claims 4 and count_minus_one 2 while three frames stay. cut_record cuts
  // at 28 + 36 + 7 = 71, which with 36-byte records is 7 bytes into the second one after a 28-byte
  // header. For the reserved entry, replay_fuzz expects those bytes to come back as 0.
  const std::vector<Break> breaks = {
      {"valid", [](ReplaySpec&) {}},
      {"valid_sjis_name", [](ReplaySpec& s) { s.creator = "\x83\x65\x83\x58\x83\x67"; s.goal_flag = 0; }},
      {"magic", [](ReplaySpec& s) { s.magic = "RPL2"; }},
      {"stage_no_nul", [](ReplaySpec& s) { s.stage = std::string(256, 's'); s.stage_terminated = false; }},
      {"name_no_nul", [](ReplaySpec& s) { s.creator = std::string(256, 'c'); s.creator_terminated = false; }},
      {"check_byte", [](ReplaySpec& s) { s.check_byte = 0x21; }},
      {"count_0", [](ReplaySpec& s) { s.count = 0; }},
      {"count_negative", [](ReplaySpec& s) { s.count = -1; }},
      {"count_over_limit", [](ReplaySpec& s) { s.count = 1048577; }},
      {"count_plus_one", [](ReplaySpec& s) { s.count = 4; }},
      {"count_minus_one", [](ReplaySpec& s) { s.count = 2; }},
      {"trailing", [](ReplaySpec& s) { s.trailing = "xyz"; }},
      {"cut_header", [](ReplaySpec& s) { s.cut_at = 25; }},
      {"cut_record", [](ReplaySpec& s) { s.cut_at = 28 + 36 + 7; }},
      {"nan", [nan](ReplaySpec& s) { s.frames[1].position[1] = nan; }},
      {"infinity", [inf](ReplaySpec& s) { s.frames[2].rotation[0] = -inf; }},
      {"huge", [](ReplaySpec& s) { s.frames[0].position[2] = 3e9f; }},
      {"state", [](ReplaySpec& s) { s.frames[1].state = 4000; }},
      {"reserved", [](ReplaySpec& s) { s.frames[0].reserved = 0xFFFF; }},
  };
  for (const Break& b : breaks) {
    // A fresh spec for each entry, so that edits do not add up and a seed differs from the valid
    // file by its own edit alone.
    ReplaySpec s = valid();
    b.edit(s);
    Seed(dir, std::string(b.name) + ".rpl", MakeReplay(s));
  }
}

void SaveDataSeeds(const std::string& dir) {
  // Mode 1 inputs: the stage count byte, then a game.sav.
  auto sav = [](int records, std::optional<int32_t> n, std::optional<size_t> cut, std::string magic) {
    SaveSpec s;
    s.magic = std::move(magic);
    for (int k = 0; k < records; ++k) s.records.push_back(SampleSaveRecord(k));
    s.n = n;
    s.cut_at = cut;
    return MakeGameSav(s);
  };
  // The first byte is the stage count that save_data_fuzz passes to the parser: 3 stages for 3
  // records here, then 5 for 2 and 2 for 3.
  Seed(dir, "sav_equal", std::string(1, '\x03') + sav(3, {}, {}, "GCFG"));
  Seed(dir, "sav_fewer", std::string(1, '\x05') + sav(2, {}, {}, "GCFG"));
  Seed(dir, "sav_more", std::string(1, '\x02') + sav(3, {}, {}, "GCFG"));
  Seed(dir, "sav_negative", std::string(1, '\x03') + sav(3, -1, {}, "GCFG"));
  Seed(dir, "sav_magic", std::string(1, '\x03') + sav(3, {}, {}, "GCFH"));
  // The cut leaves 8 + 24 + 5 = 37 bytes: with 24-byte records, (37 - 8) / 24 gives one whole
  // record, the number save_data_fuzz requires if the image is accepted.
  Seed(dir, "sav_cut", std::string(1, '\x03') + sav(3, {}, 8 + 24 + 5, "GCFG"));
  // Mode 2 inputs: stage lists.
  const std::vector<std::string> two = {"stage/a/a", "stage/b/b"};
  Seed(dir, "list_lf", MakeStageList({}, two, false, true));
  Seed(dir, "list_crlf", MakeStageList({}, two, true, true));
  Seed(dir, "list_no_final_end", MakeStageList({}, two, false, false));
  Seed(dir, "list_count_over", MakeStageList("3", two, false, true));
  Seed(dir, "list_count_negative", MakeStageList("-5", two, false, true));
  Seed(dir, "list_long_path", MakeStageList({}, {LongStagePath(256), "stage/b/b"}, false, true));
}

}  // namespace

int main(int argc, char** argv) {
  // Any other argument count leaves which empty, so the test below also catches it and argv[2] is
  // read only when it exists.
  const std::string which = argc == 3 ? argv[1] : "";
  if (which != "replay" && which != "save_data") {
    std::fprintf(stderr, "usage: replay_save_seeds replay|save_data <folder>\n");
    return 2;
  }
  if (which == "replay") {
    ReplaySeeds(argv[2]);
  } else {
    SaveDataSeeds(argv[2]);
  }
  return g_failures == 0 ? 0 : 1;
}
