// The SDL audio backend with files no one here wrote: the openttd-openmsx
// songs, sox's conversions of one sine, espeak-ng speech written to a file
// and to a pipe. The packages come from scripts/install-deps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/smf_check.h"
#include "real/audio/disk_audio.h"
#include "support/wav_writer.h"

namespace {

using plat::Status;
using realaudio::DiskAudioTest;
using realaudio::kRate;
using realaudio::Onset;
using realaudio::Shell;
using realaudio::ShellOutput;

const char kOpenMsx[] = "/usr/share/games/openttd/baseset/openmsx";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<float> Floats(const std::string& raw) {
  std::vector<float> out(raw.size() / sizeof(float));
  std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
  return out;
}

using FilesTest = DiskAudioTest;

TEST_F(FilesTest, OurMidiCheckAgreesWithFluidSynthOnEveryOpenMsxSong) {
  ASSERT_TRUE(std::filesystem::is_directory(kOpenMsx)) << "openttd-openmsx is missing (scripts/install-deps installs it)";
  ASSERT_EQ(Audio().Start(), Status::Ok);
  ASSERT_TRUE(Audio().HasSoundfont());
  int songs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kOpenMsx)) {
    if (entry.path().extension() != ".mid") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++songs;
    const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
    plat::SmfInfo info;
    std::string reason;
    ASSERT_EQ(plat::CheckSmf(bytes.data(), bytes.size(), info, reason), Status::Ok) << reason;
    Restart();
    plat::ClipId id = 0;
    ASSERT_EQ(Audio().Load(entry.path().string(), id), Status::Ok);
    int32_t length = 0;
    ASSERT_EQ(Audio().Length(id, length), Status::Ok);
    EXPECT_EQ(length, plat::SmfMusicTime(info));
    // The player parses the file on its first rendered samples.
    ASSERT_EQ(Audio().Play(id, 0, true, false), Status::Ok);
    WaitForFrames(CapturedFrames() + 4 * 1024);
    EXPECT_EQ(Audio().MusicTotalTicks(), info.total_ticks);
  }
  EXPECT_GE(songs, 30);
}

TEST_F(FilesTest, AnOpenMsxSongAsTheMusicIsLoudEnough) {
  const std::string song = std::string(kOpenMsx) + "/coconut_run2.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is missing (scripts/install-deps installs it)";
  ASSERT_EQ(Audio().Start(), Status::Ok);
  plat::ClipId id = 0;
  ASSERT_EQ(Audio().Load(song, id), Status::Ok);
  const std::vector<float> out = PlayAndCapture(id, 0, true, 5.0);  // 5 s of output
  EXPECT_GT(testsupport::Db(testsupport::Peak(out)), -40.0);
}

// One sine at 48 kHz in every encoding sox writes, mono and stereo: the
// backend's decode matches sox's own within one step of the encoding.
TEST_F(FilesTest, SoxConversionsMatchSoxsOwnDecode) {
  testsupport::WriteWav(Path("source.wav"), testsupport::Sine(440, kRate, 9600, 0.5f, 1, 3.14159265358979 / 2),
                        {.format = testsupport::WavFormat::Float32});
  struct Case {
    const char* name;
    const char* options;
    double step;  // one step of the encoding at the sine's level, full scale 1
  };
  // Float output keeps 24 bits: below one 32-bit step it is exact to 2^-22
  // at the sine's level. SDL's and sox's MS ADPCM decoders round the
  // prediction differently and the difference builds up over a block (to
  // about 70 of 32768 here), still far below one step of the 4-bit code.
  const Case cases[] = {
      {"unsigned 8", "-e unsigned-integer -b 8", 1.0 / 128},
      {"signed 16", "-e signed-integer -b 16", 1.0 / 32768},
      {"signed 24", "-e signed-integer -b 24", 1.0 / 8388608},
      {"signed 32", "-e signed-integer -b 32", 1.0 / 4194304},
      {"float 32", "-e floating-point -b 32", 0.0},
      {"IMA ADPCM", "-e ima-adpcm", 1.0 / 32768},
      {"MS ADPCM", "-e ms-adpcm", 1.0 / 256},
      {"A-law", "-e a-law", 1.0 / 32768},
      {"mu-law", "-e u-law", 1.0 / 32768},
  };
  ASSERT_EQ(Audio().Start(), Status::Ok);
  for (const Case& c : cases) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channel(s)");
      const std::string file = Path("converted.wav");
      ASSERT_TRUE(Shell("sox -q " + Path("source.wav") + " " + c.options + " -c " + std::to_string(channels) + " " +
                        file));
      const std::vector<float> reference = Floats(ShellOutput("sox -q " + file + " -t f32 -"));
      ASSERT_FALSE(reference.empty());
      Restart();
      plat::ClipId id = 0;
      ASSERT_EQ(Audio().Load(file, id), Status::Ok);
        const std::vector<float> out = PlayAndCapture(id, 0, true, 0.3);
      const size_t at = Onset(out, 0, 1e-3f);
      ASSERT_NE(at, SIZE_MAX);
      const size_t frames = reference.size() / channels;
      ASSERT_GE(frames, 9000u);
      double worst = 0;
      for (size_t i = 0; i < frames && 2 * (at + i) + 1 < out.size(); ++i) {
        for (int ch = 0; ch < 2; ++ch) {
          const float want = reference[i * channels + (channels == 2 ? ch : 0)];
          worst = std::max(worst, static_cast<double>(std::fabs(out[2 * (at + i) + ch] - want)));
        }
      }
      EXPECT_LE(worst, c.step * 1.001 + 1e-9);
    }
  }
}

TEST_F(FilesTest, OtherRatesKeepTheirLengthAndPitch) {
  ASSERT_EQ(Audio().Start(), Status::Ok);
  for (int rate : {22050, 44100}) {
    SCOPED_TRACE(rate);
    // 0.3 + 0.2 sin: never near zero, so the clip's first and last frames show.
    const size_t frames = static_cast<size_t>(rate) / 2;
    std::vector<float> tone = testsupport::Sine(440, rate, frames, 0.2f);
    for (float& v : tone) v += 0.3f;
    testsupport::WriteWav(Path("rate.wav"), tone, {.format = testsupport::WavFormat::Float32, .rate = rate});
    Restart();
    plat::ClipId id = 0;
    ASSERT_EQ(Audio().Load(Path("rate.wav"), id), Status::Ok);
    const std::vector<float> out = PlayAndCapture(id, 0, true, 0.7);
    const size_t first = Onset(out, 0, 0.01f);
    ASSERT_NE(first, SIZE_MAX);
    size_t last = first;
    for (size_t i = first; 2 * i < out.size(); ++i) {
      if (std::fabs(out[2 * i]) > 0.01f) last = i;
    }
    const double expected = static_cast<double>(frames) * kRate / rate;
    EXPECT_NEAR(static_cast<double>(last + 1 - first), expected, 1.0);
    // Pitch: rising crossings of the mean over the middle of the clip.
    int crossings = 0;
    const size_t a = first + 2400, b = last - 2400;
    for (size_t i = a; i < b; ++i) {
      if (out[2 * i] < 0.3f && out[2 * (i + 1)] >= 0.3f) ++crossings;
    }
    EXPECT_NEAR(crossings * static_cast<double>(kRate) / static_cast<double>(b - a), 440.0, 440.0 * 0.01);
  }
}

TEST_F(FilesTest, SpeechFromEspeakWrittenToAFileAndToAPipe) {
  const std::string text = "\"the quick brown fox jumps over the lazy dog\"";
  ASSERT_TRUE(Shell("espeak-ng -w " + Path("file.wav") + " " + text)) << "espeak-ng is missing";
  ASSERT_TRUE(Shell("espeak-ng --stdout " + text + " > " + Path("pipe.wav")));
  ASSERT_EQ(Audio().Start(), Status::Ok);
  plat::ClipId file = 0, pipe = 0;
  ASSERT_EQ(Audio().Load(Path("file.wav"), file), Status::Ok);
  ASSERT_EQ(Audio().Load(Path("pipe.wav"), pipe), Status::Ok);
  int32_t file_length = 0, pipe_length = 0;
  ASSERT_EQ(Audio().Length(file, file_length), Status::Ok);
  ASSERT_EQ(Audio().Length(pipe, pipe_length), Status::Ok);
  EXPECT_GT(file_length, 1536);          // more than a second of speech
  EXPECT_EQ(pipe_length, file_length);  // every frame of the piped copy
  const std::vector<float> out = PlayAndCapture(pipe, 0, true, 1.0);
  EXPECT_GT(testsupport::Peak(out), 0.05);
}

}  // namespace
