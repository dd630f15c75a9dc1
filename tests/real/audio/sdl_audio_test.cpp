// The SDL audio backend with fixtures written here: the echo of bus 3 and the
// bus gain in the device's output, MIDI through FluidSynth, the soundfont
// missing, stream-written and broken files, calls out of order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/smf_check.h"
#include "real/audio/disk_audio.h"
#include "support/smf_writer.h"
#include "support/wav_writer.h"

namespace {

using plat::Fx;
using plat::Status;
using realaudio::DiskAudioTest;
using realaudio::kRate;
using realaudio::Onset;

using SdlAudioTest = DiskAudioTest;

// An impulse makes the bus's response readable frame by frame: the direct sound at the onset, its
// echo half a second later, and silence around the echo.
TEST_F(SdlAudioTest, EchoOnBusThreeAndTheBusGainInTheDeviceOutput) {
  struct Case {
    const char* name;
    int32_t millibel;
    bool echo;
    double first, second;
  };
  // With the echo on, the direct sound and the repeat each come out at half level. The gain scales
  // both: -1000 mB is -10 dB, a factor of 10^(-10/20) = 0.316228, so 0.5 becomes about 0.158.
  const Case cases[] = {
      {"echo at full volume", 0, true, 0.5, 0.5},
      {"echo at -1000 mB", -1000, true, 0.5 * 0.316228, 0.5 * 0.316228},
      {"no effect", 0, false, 1.0, 0.0},
  };
  testsupport::WriteWav(Path("impulse.wav"), testsupport::Impulse(4800, 0, 1.0f),
                        testsupport::WavSpec{.format = testsupport::WavFormat::Float32});
  ASSERT_EQ(Audio().Start(), Status::Ok);
  plat::ClipId id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file starts anew for each case, and the clip is loaded after this because ids do not
    // outlive the device.
    Restart();
    ASSERT_EQ(Audio().Load(Path("impulse.wav"), id), Status::Ok);
    ASSERT_EQ(Audio().SetBusEffect(3, c.echo ? Fx::Echo : Fx::None), Status::Ok);
    ASSERT_EQ(Audio().SetBusVolume(3, c.millibel), Status::Ok);
    // 1.2 s is 57600 frames, plus the 4096 spare ones, so the echo 24000 frames after the onset is
    // well inside the capture.
    const std::vector<float> out = PlayAndCapture(id, 3, false, 1.2);
    // The threshold lies far below the quietest expected onset, about 0.158.
    const size_t at = Onset(out, 0, 1e-4f);
    ASSERT_NE(at, SIZE_MAX);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(out[2 * at + ch], c.first, c.first * 0.01);
      const size_t later = at + kRate / 2;
      // The added 1e-6 matters without the effect: the expected value is 0 there, and a purely
      // relative tolerance would be 0 too.
      EXPECT_NEAR(out[2 * later + ch], c.second, c.second * 0.01 + 1e-6);
      // Nothing else near the echo's place.
      for (size_t i = later - 100; i < later + 100; ++i) {
        // The echo must be a single frame: its neighbours, from 100 before to 99 after, have to be
        // exactly zero, with no tolerance.
        if (i != later) {
          ASSERT_EQ(out[2 * i + ch], 0.0f) << i - at;
        }
      }
    }
  }
}

TEST_F(SdlAudioTest, ATwoNoteSongThroughFluidSynthIsHeard) {
  testsupport::WriteSmf(Path("two.mid"), testsupport::TwoNoteSong());
  ASSERT_EQ(Audio().Start(), Status::Ok);
  ASSERT_TRUE(Audio().HasSoundfont()) << "the soundfont package is missing (scripts/install-deps installs it)";
  plat::ClipId id = 0;
  ASSERT_EQ(Audio().Load(Path("two.mid"), id), Status::Ok);
  int32_t length = 0;
  ASSERT_EQ(Audio().Length(id, length), Status::Ok);
  // Length is in music time, not in MIDI ticks: this song is 1536 units long but has the 960 ticks
  // checked below.
  EXPECT_EQ(length, 2 * 768);
  const std::vector<float> out = PlayAndCapture(id, 0, true, 1.5);
  EXPECT_GT(testsupport::Peak(out), 0.01);  // above -40 dBFS
  // Read only after the capture, since the player parses the file when it renders its first
  // samples.
  EXPECT_EQ(Audio().MusicTotalTicks(), 960);
  // A MIDI clip is the music or nothing.
  EXPECT_EQ(Audio().Play(id, 3, false, false), Status::Unsupported);
}

TEST_F(SdlAudioTest, WithoutASoundfontMidiIsNotFoundAndWavPlays) {
  testsupport::WriteSmf(Path("two.mid"), testsupport::TwoNoteSong());
  testsupport::WriteWav(Path("tone.wav"), testsupport::Sine(440, kRate, 4800, 0.5f, 1, 1.0));
  // This has to be the test's first call of Audio(), as only that one can choose the soundfonts;
  // the plain calls below reach the same backend.
  ASSERT_EQ(Audio({Path("missing.sf2")}).Start(), Status::Ok);
  EXPECT_FALSE(Audio().HasSoundfont());
  plat::ClipId midi = 0, wav = 0;
  // The MIDI file itself exists and is well formed; NotFound here stands for the missing
  // soundfont.
  EXPECT_EQ(Audio().Load(Path("two.mid"), midi), Status::NotFound);
  ASSERT_EQ(Audio().Load(Path("tone.wav"), wav), Status::Ok);
  const std::vector<float> out = PlayAndCapture(wav, 0, true, 0.2);
  EXPECT_NEAR(testsupport::Peak(out), 0.5, 0.01);
}

TEST_F(SdlAudioTest, StreamWrittenTruncatedAndEmptyWavFiles) {
  const std::vector<float> tone = testsupport::Sine(440, kRate, 9600, 0.5f, 1, 1.0);
  struct Case {
    const char* name;
    testsupport::WavSpec spec;
    std::vector<float> samples;
    uint64_t frames;
  };
  // The last column is the frame count the backend should arrive at, whatever the header claims:
  // the truncated file keeps 4800 of its 9600 frames, and 2 * 2205 stereo samples are 2205 frames,
  // 0.1 s at 22050 Hz.
  const Case cases[] = {
      {"sizes left as 0xFFFFFFFF", {.broken = testsupport::WavBreak::StreamSizes}, tone, 9600},
      {"data size 0, samples following", {.broken = testsupport::WavBreak::ZeroDataSize}, tone, 9600},
      {"truncated: the whole blocks present", {.broken = testsupport::WavBreak::Truncated}, tone, 4800},
      {"well-formed without frames", {}, {}, 0},
      {"8-bit stereo at 22050 Hz", {.format = testsupport::WavFormat::Pcm8, .channels = 2, .rate = 22050},
       std::vector<float>(2 * 2205, 0.25f), 2205},
  };
  ASSERT_EQ(Audio().Start(), Status::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteWav(Path("x.wav"), c.samples, c.spec);
    plat::ClipId id = 0;
    ASSERT_EQ(Audio().Load(Path("x.wav"), id), Status::Ok);
    // Starts at -1 so that the clip without frames must really have its length set to 0.
    int32_t length = -1;
    ASSERT_EQ(Audio().Length(id, length), Status::Ok);
    // The expected length uses the file's own rate, not the device's 48000 Hz.
    EXPECT_EQ(length, plat::FramesMusicTime(c.frames, static_cast<uint32_t>(c.spec.rate)));
    // A clip without frames may be played as well; it is not an error.
    EXPECT_EQ(Audio().Play(id, 3, false, false), Status::Ok);
    // Unloads right after Play, without waiting for the clip to end, before the next case writes
    // x.wav again.
    Audio().Unload(id);
  }
}

TEST_F(SdlAudioTest, BrokenFilesAreRefusedAtLoad) {
  testsupport::SmfSong broken = testsupport::TwoNoteSong();
  broken.broken = testsupport::SmfBreak::TrackPastEnd;
  testsupport::WriteSmf(Path("broken.mid"), broken);
  testsupport::WriteWav(Path("nofmt.wav"), std::vector<float>(100, 0.1f), {.broken = testsupport::WavBreak::NoFmt});
  // The name ends in .wav but the content has no RIFF header, so the refusal has to come from
  // reading the file.
  std::FILE* f = std::fopen(Path("text.wav").c_str(), "wb");
  std::fputs("no sound here", f);
  std::fclose(f);
  struct Case {
    const char* name;
    Status status;
  };
  // A file that is present but unusable is told apart from one that is absent.
  const Case cases[] = {{"broken.mid", Status::BadData}, {"nofmt.wav", Status::BadData},
                        {"text.wav", Status::BadData},   {"absent.wav", Status::NotFound}};
  ASSERT_EQ(Audio().Start(), Status::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ClipId id = 0;
    EXPECT_EQ(Audio().Load(Path(c.name), id), c.status);
  }
}

TEST_F(SdlAudioTest, CallsOutOfOrderAreRefused) {
  testsupport::WriteWav(Path("a.wav"), std::vector<float>(100, 0.1f));
  plat::ClipId id = 0;
  EXPECT_EQ(Audio().Load(Path("a.wav"), id), Status::InvalidCall);  // before Start
  ASSERT_EQ(Audio().Start(), Status::Ok);
  EXPECT_EQ(Audio().Start(), Status::InvalidCall);
  // Gain can only lower the level: 1 mB is refused, while 0 is accepted on bus 3 in the echo test.
  EXPECT_EQ(Audio().SetBusVolume(0, 1), Status::InvalidCall);
  EXPECT_EQ(Audio().SetBusVolume(5, 0), Status::InvalidCall);
  // Bus 0 takes no effect, though the same one is accepted on bus 3.
  EXPECT_EQ(Audio().SetBusEffect(0, Fx::Echo), Status::InvalidCall);
  EXPECT_EQ(Audio().SetEffectParam(3, 0.0f), Status::InvalidCall);  // no effect yet
  ASSERT_EQ(Audio().SetBusEffect(3, Fx::I3dl2Reverb), Status::Ok);
  EXPECT_EQ(Audio().SetEffectParam(3, 0.3f), Status::Ok);
  // NaN compares false with every bound, so a plain range check could let it through.
  EXPECT_EQ(Audio().SetEffectParam(3, std::nanf("")), Status::InvalidCall);
  // The same file loads now, which shows that the first refusal was about the order of calls and
  // not the file.
  ASSERT_EQ(Audio().Load(Path("a.wav"), id), Status::Ok);
  EXPECT_EQ(Audio().Play(id + 100, 3, false, false), Status::InvalidCall);
  EXPECT_EQ(Audio().Play(id, 5, false, false), Status::InvalidCall);
  ASSERT_EQ(Audio().Play(id, 3, false, true), Status::Ok);
  // Stops while the clip may still be playing; the second call must do no harm, and TearDown adds
  // a third.
  Audio().Stop();
  Audio().Stop();
  EXPECT_EQ(Audio().Play(id, 3, false, false), Status::InvalidCall);  // ids die with the device
  // Neither result is checked: these calls only have to return when given an id whose device is
  // gone.
  Audio().StopClip(id);
  Audio().Unload(id);
}

}  // namespace
