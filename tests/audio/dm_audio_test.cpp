// Audio start-up and shut-down, the two volumes and the effect of path 3.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/daudio.h"
#include "audio/dm_audio.h"
#include "audio_fixture.h"
#include "support/temp_dir.h"

namespace {

using audiotest::AudioTest;
using plat::Fx;
using plat::Status;
using plat::headless::AudioOp;
using testsupport::ReadFile;

// Checks start-up, shut-down, the volume setters and InitDMEffect through what they send to the
// recording mixer and what it then renders. Buses reduces logged calls to their bus numbers, so a
// test can compare the order with a plain list. Buses 2, 3 and 4 carry effects, 0 and 1 music.
// Failures are injected with FailCall before the call they should hit. The return value matters as
// much as the box: some failures are shown and still return 1, others end the operation with 0.
std::vector<int> Buses(const std::vector<plat::headless::AudioCall>& calls) {
  std::vector<int> out;
  for (const auto& c : calls) out.push_back(c.bus);
  return out;
}

// Does not start the audio in SetUp, because the tests must first write their game.ini or inject a
// failure and then call StartUp themselves.
class StartupTest : public AudioTest {};

TEST_F(StartupTest, VolumesGoToTheEffectPathsThenTheMusicPaths) {
  ASSERT_EQ(StartUp("[GAME]\nSE_VOLUME=-1000\nBGM_VOLUME=-500\n"), 1);
  const auto calls = audio().CallsOf(AudioOp::SetBusVolume);
  EXPECT_EQ(Buses(calls), (std::vector<int>{2, 3, 4, 0, 1}));
  // The first three calls belong to buses 2, 3 and 4 and carry the effect volume, the last two the
  // music volume.
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].millibel, i < 3 ? -1000 : -500) << i;
  EXPECT_EQ(audio().Ops().front(), AudioOp::Start);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StartupTest, WithoutSettingsBothVolumesAreFull) {
  ASSERT_EQ(StartUp(), 1);
  // 0 millibel means no attenuation. The five calls are made even without a game.ini, so no bus is
  // left at whatever it had.
  for (int bus = 0; bus < 5; ++bus) EXPECT_EQ(audio().BusVolume(bus), 0);
  EXPECT_EQ(audio().CallsOf(AudioOp::SetBusVolume).size(), 5u);
}

TEST_F(StartupTest, SoundEffectsTenDecibelsUnderTheMusic) {
  ASSERT_EQ(StartUp("[GAME]\nSE_VOLUME=-1000\n"), 1);
  WriteClip("sound/tone.wav", testsupport::ToStereo(testsupport::Sine(1000, 48000, 24000, 0.5f)));
  DAudio music, effect;
  ASSERT_EQ(music.Init("sound/tone.wav", 1), 1);
  ASSERT_EQ(effect.Init("sound/tone.wav", 0), 1);
  ASSERT_EQ(music.Play(), 1);
  // The clip is 24000 frames long, so this render plays the music to its end and the effect is
  // then measured alone. The 480 frames at either edge are left out.
  const double music_rms = testsupport::Rms(RenderLeft(24000), 480, 23520);
  ASSERT_EQ(effect.Play(), 1);
  const double effect_rms = testsupport::Rms(RenderLeft(24000), 480, 23520);
  // -1000 millibel are -10 dB, and 10^(-10/20) is 0.316. The music has no setting of its own and
  // stays at full level, so it serves as the reference.
  EXPECT_NEAR(effect_rms / music_rms, 0.316, 0.316 * 0.01);
}

// A volume the platform refuses is shown but does not fail start-up, unlike a missing sound
// device. There is one box, not three, because the run ends at its first refusal.
TEST_F(StartupTest, APositiveSeVolumeIsReportedOnceAndStartUpGoesOn) {
  ASSERT_EQ(StartUp("[GAME]\nSE_VOLUME=100\n"), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"SEのボリュームの設定に失敗"}));
  for (int bus : {2, 3, 4}) EXPECT_EQ(audio().BusVolume(bus), 0);
  // The refusal on bus 2 ends the effect paths; the music paths follow.
  EXPECT_EQ(Buses(audio().CallsOf(AudioOp::SetBusVolume)), (std::vector<int>{2, 0, 1}));
}

// By the formula, -96 dB would still leave 0.9 x 10^(-4.8), about 0.000014. The exact comparison
// with zero demands that the lowest volume is true silence and not just very quiet.
TEST_F(StartupTest, SilentMusicRendersExactZeros) {
  ASSERT_EQ(StartUp("[GAME]\nBGM_VOLUME=-9600\n"), 1);
  WriteClip("bgm.wav", testsupport::ToStereo(testsupport::Sine(440, 48000, 4800, 0.9f)));
  DAudio bgm;
  ASSERT_EQ(bgm.Init("bgm.wav", 1), 1);
  bgm.SetLoop(1);
  ASSERT_EQ(bgm.Play(), 1);
  for (float v : audio().Render(20000)) ASSERT_EQ(v, 0.0f);
  // The same on the reverb path.
  bgm.SetAudioPath(1);
  ASSERT_EQ(bgm.Play(), 1);
  for (float v : audio().Render(20000)) ASSERT_EQ(v, 0.0f);
}

TEST_F(StartupTest, NoSoundDeviceEndsStartUp) {
  // Must be set before StartUp, which makes the call that is to fail.
  audio().FailCall(AudioOp::Start, Status::Failed);
  EXPECT_EQ(StartUp(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"InitAudioに失敗"}));
  EXPECT_EQ(ReadFile("error.txt"), "Error:-1/FAILED/InitAudioに失敗\n");
  EXPECT_TRUE(audio().CallsOf(AudioOp::SetBusVolume).empty());
}

TEST_F(StartupTest, AnUnreadableCurrentDirectoryEndsStartUp) {
  testsupport::Headless().files.FailCurrentDir(true);
  EXPECT_EQ(StartUp(), 0);
  // One box whose text has two lines, not two boxes.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"カレントディレクトリの取得に失敗\nディレクトリの文字数が多すぎます。"}));
  EXPECT_TRUE(audio().CallsOf(AudioOp::SetBusVolume).empty());
}

// The setters go through their buses in order and stop at the first failure, leaving later buses
// untouched. With skip 1, the music run sets bus 0, fails on bus 1 and returns 0.
TEST_F(StartupTest, AVolumeRunStopsAtItsFirstFailure) {
  struct Case {
    const char* name;
    int (*set)(int32_t);
    int skip;  // calls that succeed first
    std::vector<int> buses;
    const char* box;
  };
  const Case cases[] = {
      {"music: bus 0 refused", SetBGMVolume, 0, {0}, "BGMのボリュームの設定に失敗"},
      {"music: bus 1 refused", SetBGMVolume, 1, {0, 1}, "BGMのボリュームの設定に失敗"},
      {"effects: bus 3 refused", SetSEVolume, 1, {2, 3}, "SEのボリュームの設定に失敗"},
      {"effects: bus 4 refused", SetSEVolume, 2, {2, 3, 4}, "SEのボリュームの設定に失敗"},
  };
  ASSERT_EQ(StartUp(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio().calls.clear();
    ClearBoxes();
    audio().FailCall(AudioOp::SetBusVolume, Status::Failed, c.skip);
    EXPECT_EQ(c.set(-700), 0);
    EXPECT_EQ(Buses(audio().CallsOf(AudioOp::SetBusVolume)), c.buses);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box}));
    // The injected failure counts for one call only, so the same setter runs through again and no
    // failure leaks into the next case.
    EXPECT_EQ(c.set(-300), 1);
  }
}

TEST_F(StartupTest, ShutDownStopsEverythingAndLateIdsAreRefused) {
  ASSERT_EQ(StartUp(), 1);
  WriteClip("loop.wav", testsupport::ToStereo(std::vector<float>(480, 0.2f)));
  DAudio loop;
  ASSERT_EQ(loop.Init("loop.wav", 0), 1);
  loop.SetLoop(1);
  ASSERT_EQ(loop.Play(), 1);
  // Shut-down thus meets a sounding loop and an active effect at once.
  ASSERT_EQ(InitDMEffect(3, 4, 0.5f), 1);
  ReleaseDMAudio();
  EXPECT_EQ(audio().Ops().back(), AudioOp::Stop);
  EXPECT_FALSE(audio().Started());
  EXPECT_EQ(audio().LiveClips(), 0u);
  // The object outlived the shut-down: its id is refused, nothing breaks.
  ClearBoxes();
  // The object still holds its old id, so Play reaches the platform and fails. An object that was
  // never loaded would return 1 here.
  EXPECT_EQ(loop.Play(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"セカンダリでの再生に失敗"}));
  loop.Release();
  EXPECT_EQ(audio().calls.back().op, AudioOp::Unload);
  EXPECT_EQ(audio().calls.back().status, Status::InvalidCall);
  ReleaseDMAudio();  // twice is safe
}

// Starts the audio with default volumes but keeps the start-up calls in the log, so tests that
// count calls clear it themselves.
class EffectTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_EQ(StartUp(), 1);
  }
  // An impulse of 1.0 played once on path 3.
  void PlayImpulse(DAudio& d) {
    WriteClip("impulse.wav", testsupport::ToStereo(testsupport::Impulse(100, 0, 1.0f)));
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(d.Init("impulse.wav", 0), 1);
    ASSERT_EQ(d.Play(), 1);
  }
};

// Each case has one thing wrong: types 4 and 1 are valid on path 3, and path 3 is valid for other
// types. The check comes before the first platform call, so a refused request leaves the present
// effect as it is.
TEST_F(EffectTest, WrongPathOrTypeIsRefusedWithoutAPlatformCall) {
  struct Case {
    int path;
    uint8_t type;
    const char* box;
  };
  const Case cases[] = {
      {0, 4, "エフェクトを設定できないパスに、エフェクトを設定しようとしました。"},
      {1, 1, "エフェクトを設定できないパスに、エフェクトを設定しようとしました。"},
      {3, 10, "未定義のエフェクトタイプです。"},
      {3, 255, "未定義のエフェクトタイプです。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ClearBoxes();
    audio().calls.clear();
    EXPECT_EQ(InitDMEffect(c.path, c.type, 0.5f), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box}));
    EXPECT_TRUE(audio().calls.empty());
  }
}

// The value 0 to 1 is mapped to the range of the effect's own parameter: for type 1, 0 gives -99
// and 1 gives 99. The ends are compared exactly, since a rounding step past the limit would be
// refused as out of range.
TEST_F(EffectTest, BothEndsOfTheValueReachEveryEffectsRange) {
  struct Case {
    uint8_t type;
    Fx fx;
    float at0, at1;
  };
  const Case cases[] = {
      {1, Fx::Chorus, -99, 99},    {2, Fx::Compressor, 1, 100},  {3, Fx::Distortion, 0, 100},
      {4, Fx::Echo, 0, 100},       {5, Fx::I3dl2Reverb, 0, 0.3f}, {6, Fx::Flanger, -99, 99},
      {7, Fx::Gargle, 0, 1},       {8, Fx::ParamEq, -15, 15},    {9, Fx::WavesReverb, -96, 0},
  };
  for (const Case& c : cases) {
    for (float v : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " v " << v);
      audio().calls.clear();
      EXPECT_EQ(InitDMEffect(3, c.type, v), 1);
      const auto effects = audio().CallsOf(AudioOp::SetBusEffect);
      ASSERT_EQ(effects.size(), 1u);
      EXPECT_EQ(effects[0].effect, c.fx);
      EXPECT_EQ(effects[0].bus, 3);
      const auto params = audio().CallsOf(AudioOp::SetEffectParam);
      ASSERT_EQ(params.size(), 1u);
      EXPECT_EQ(params[0].value, v == 0.0f ? c.at0 : c.at1);
      EXPECT_EQ(params[0].status, Status::Ok);
      EXPECT_EQ(audio().EffectParam(), params[0].value);
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// The shape has only two states: exactly 0 gives 0, and the tested values above it give 1, even
// 0.000001. The last case leaves shape 1 set for the rendering below.
TEST_F(EffectTest, GargleShapeFromTheValue) {
  struct Case {
    float v;
    float shape;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, 1.0f}, Case{1e-6f, 1.0f}}) {
    SCOPED_TRACE(c.v);
    ASSERT_EQ(InitDMEffect(3, 7, c.v), 1);
    EXPECT_EQ(audio().EffectParam(), c.shape);
  }
  // Square: the second half of every 50 ms is silent.
  WriteClip("hum.wav", testsupport::ToStereo(testsupport::Sine(1000, 48000, 4800, 0.5f)));
  DAudio hum;
  ASSERT_EQ(hum.Init("hum.wav", 0), 1);
  hum.SetLoop(1);
  ASSERT_EQ(hum.Play(), 1);
  const std::vector<float> out = RenderLeft(4800);
  // 50 ms are 2400 frames, so frames 0 to 1199 sound and 1200 to 2399 are silent.
  EXPECT_GT(testsupport::Peak(out, 0, 1200), 0.4);
  EXPECT_EQ(testsupport::Peak(out, 1200, 2400), 0.0);
}

TEST_F(EffectTest, TheStageDefaultFiftyIsRefusedAndTheEchoRunsWithItsDefaults) {
  // Returns 1 although the parameter was refused: the effect itself is in place and keeps its
  // default values.
  EXPECT_EQ(InitDMEffect(3, 4, 50.0f), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"エフェクト・パラメータの設定に失敗"}));
  EXPECT_EQ(ReadFile("error.txt"), "Error:-2/INVALID_CALL/エフェクト・パラメータの設定に失敗\n");
  EXPECT_EQ(audio().Effect(), Fx::Echo);
  DAudio d;
  PlayImpulse(d);
  const std::vector<float> out = RenderLeft(50000);
  // Half of the impulse comes through dry at frame 0. The first echo follows after 24000 frames,
  // or 500 ms, at 0.5, and the second at 48000 with half of that, 0.25.
  EXPECT_NEAR(out[0], 0.5, 0.005);
  EXPECT_NEAR(out[24000], 0.5, 0.005);
  EXPECT_NEAR(out[48000], 0.25, 0.0025);
}

// NaN compares false with everything, so a test for below 0 or above 1 alone would let it pass. It
// must be refused like 1.5.
TEST_F(EffectTest, NanAndInfinityAreRefusedLikeAnyValueOutside) {
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.5f, -0.01f};
  for (float v : values) {
    SCOPED_TRACE(v);
    ClearBoxes();
    EXPECT_EQ(InitDMEffect(3, 5, v), 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"エフェクト・パラメータの設定に失敗"}));
    EXPECT_EQ(audio().Effect(), Fx::I3dl2Reverb);
    EXPECT_FLOAT_EQ(audio().EffectParam(), 0.007f);  // the default
  }
  // The reverb is still sound: finite output.
  DAudio d;
  PlayImpulse(d);
  // A reverb feeds its output back into itself, so a single NaN in its state would stay in the
  // sound from then on.
  for (float x : audio().Render(48000)) ASSERT_TRUE(std::isfinite(x));
}

TEST_F(EffectTest, TypeZeroAfterEchoCutsTheTailWhileTheVoicePlaysOn) {
  ASSERT_EQ(InitDMEffect(3, 4, 0.5f), 1);
  const std::vector<float> hum = testsupport::Sine(250, 48000, 4800, 0.1f);
  WriteClip("hum.wav", testsupport::ToStereo(hum));
  DAudio loop, click;
  ASSERT_EQ(loop.Init("hum.wav", 0), 1);
  loop.SetLoop(1);
  ASSERT_EQ(loop.Play(), 1);
  PlayImpulse(click);
  RenderLeft(12000);
  ClearBoxes();
  EXPECT_EQ(InitDMEffect(3, 0, 0.0f), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(audio().Effect(), Fx::None);
  EXPECT_TRUE(audio().IsPlaying(loop.clip));
  // Dry from now on: the loop exactly as recorded, no echo of the click at 24000.
  const std::vector<float> out = RenderLeft(48000);
  // The loop goes on where it was: 12000 % 4800 is 2400, so out[0] must equal hum[2400]. A
  // restarted voice would begin at hum[0].
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], hum[(12000 + i) % hum.size()]) << i;
}

// Removing an effect and setting one use the same platform call but report different texts. Both
// return 0, unlike a refused parameter, which returns 1.
TEST_F(EffectTest, AnEffectThePlatformRefusesIsReported) {
  struct Case {
    uint8_t type;
    const char* box;
  };
  for (const Case& c : {Case{0, "InitDMEffect/SetFXに失敗"}, Case{4, "エフェクトの設定に失敗"}}) {
    SCOPED_TRACE(c.box);
    ClearBoxes();
    // error.txt grows with every report, so without this the second case would also read the line
    // of the first.
    std::remove("error.txt");
    audio().FailCall(AudioOp::SetBusEffect, Status::Failed);
    EXPECT_EQ(InitDMEffect(3, c.type, 0.5f), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box}));
    EXPECT_EQ(ReadFile("error.txt"), std::string("Error:-1/FAILED/") + c.box + "\n");
  }
}

}  // namespace
