#pragma once
// Helpers shared by the replay tests: recording writer frames, playing a
// replay out, comparing records bit for bit, and the alert log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "game/replay_data.h"
#include "support/headless_env.h"
#include "support/replay_writer.h"
#include "support/temp_dir.h"

namespace replaytest {

using testsupport::ReplayFrame;

class ReplayTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    BuildSettingsPath();  // game.ini of this test's folder
  }
};

inline void RecordFrame(ReplayData& replay, const ReplayFrame& f) {
  replay.Record({f.position[0], f.position[1], f.position[2]}, {f.rotation[0], f.rotation[1], f.rotation[2]},
                f.held, f.pressed, f.released, f.state);
}

inline void RecordSamples(ReplayData& replay, int from, int to) {
  for (int i = from; i < to; ++i) RecordFrame(replay, testsupport::SampleFrame(i));
}

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Field by field, floats compared by their bits (so -0.0 is not +0.0).
inline ::testing::AssertionResult SameFrame(const FrameRecord& got, const ReplayFrame& want) {
  const float g[6] = {got.position.x, got.position.y, got.position.z, got.rotation.x, got.rotation.y, got.rotation.z};
  const float w[6] = {want.position[0], want.position[1], want.position[2],
                      want.rotation[0], want.rotation[1], want.rotation[2]};
  for (int i = 0; i < 6; ++i)
    if (!SameBits(g[i], w[i]))
      return ::testing::AssertionFailure() << "float field " << i << ": " << g[i] << " vs " << w[i];
  if (got.held != want.held || got.pressed != want.pressed || got.released != want.released)
    return ::testing::AssertionFailure() << "masks " << got.held << "/" << got.pressed << "/" << got.released;
  if (got.state != want.state) return ::testing::AssertionFailure() << "state " << got.state << " vs " << want.state;
  return ::testing::AssertionSuccess();
}

// Every record Next gives, until it returns 0 (at most `limit` calls).
inline std::vector<FrameRecord> PlayOut(ReplayData& replay, size_t limit = 2000000) {
  std::vector<FrameRecord> out;
  FrameRecord r{};
  while (out.size() < limit && replay.Next(r.position, r.rotation, r.held, r.pressed, r.released, r.state))
    out.push_back(r);
  return out;
}

inline ::testing::AssertionResult PlaysFrames(ReplayData& replay, const std::vector<ReplayFrame>& want) {
  const std::vector<FrameRecord> got = PlayOut(replay, want.size() + 1);
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " records played, " << want.size() << " wanted";
  for (size_t i = 0; i < got.size(); ++i) {
    ::testing::AssertionResult same = SameFrame(got[i], want[i]);
    if (!same) return same << " (record " << i << ")";
  }
  return ::testing::AssertionSuccess();
}

using testsupport::TimesShown;

inline size_t AlertCount() { return testsupport::Headless().dialogs.Shown().size(); }

// The file the writer makes for these frames with the default header.
inline std::string ExpectedFile(const std::vector<ReplayFrame>& frames, const std::string& stage = "stage/st01/st01",
                                const std::string& creator = " ", uint8_t goal = 0) {
  testsupport::ReplaySpec spec;
  spec.stage = stage;
  spec.creator = creator;
  spec.goal_flag = goal;
  spec.frames = frames;
  return testsupport::MakeReplay(spec);
}

}  // namespace replaytest
