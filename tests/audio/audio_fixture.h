#pragma once
// The audio tests' fixture: a fresh folder with the headless audio, the
// settings path built there, helpers to start up, write clips and read the
// boxes shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/dm_audio.h"
#include "engine/settings.h"
#include "platform/headless/audio_recorder.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace audiotest {

class AudioTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    BuildSettingsPath();
  }

  plat::headless::RecordingAudio& audio() { return testsupport::Headless().audio; }

  // Start-up with the given game.ini text ("" for none).
  int StartUp(const std::string& ini = "") {
    if (!ini.empty()) testsupport::WriteFile("game.ini", ini);
    return InitDMAudio();
  }

  // A WAV file whose clips play `stereo` (interleaved, 48 kHz) in the mixer.
  void WriteClip(const std::string& path, const std::vector<float>& stereo) {
    testsupport::WriteWav(path, testsupport::Channel(stereo, 0));
    audio().SetSamples(path, stereo);
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& a : testsupport::Headless().dialogs.Shown()) out.push_back(a.text);
    return out;
  }
  void ClearBoxes() { testsupport::Headless().dialogs.Reset(); }

  // Left channel of the next `frames` frames.
  std::vector<float> RenderLeft(size_t frames) { return testsupport::Channel(audio().Render(frames), 0); }
};

}  // namespace audiotest
