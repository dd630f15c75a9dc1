// Sound and music segments: loading, paths, play, loop and stop, releasing,
// and how each failure is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/daudio.h"
#include "audio/dm_audio.h"
#include "audio_fixture.h"
#include "support/smf_writer.h"

namespace {

using audiotest::AudioTest;
using plat::Status;
using plat::headless::AudioOp;
using testsupport::Peak;
using testsupport::Rms;

// Drives DAudio objects against the recording headless mixer and checks the result from several
// sides: the object's own fields, the log of platform calls, the boxes shown, error.txt and the
// rendered samples. Clips are written first, then loaded with Init, whose second argument makes
// the object music (1) or an effect (0), and then played. Sound moves on only when a test renders
// frames, so the order of Play, Stop and RenderLeft decides what is heard. At 48 kHz, 480 frames
// are 10 ms.
class DAudioTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_EQ(StartUp(), 1);
    // Start-up logs calls of its own, such as the bus volumes. Dropping them lets the tests count
    // calls and look at entry 0 without an offset.
    audio().calls.clear();
  }
};

// One file serves both kinds, so the differences in path and primary flag can come only from
// Init's second argument. The log keeps the order of the calls: entry 0 is the music, entry 1 the
// effect.
TEST_F(DAudioTest, MusicAndEffectsTakeTheirPaths) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  DAudio music, effect;
  ASSERT_EQ(music.Init("a.wav", 1), 1);
  ASSERT_EQ(effect.Init("a.wav", 0), 1);
  EXPECT_EQ(music.audio_path, 0);
  EXPECT_EQ(music.primary, 1);
  EXPECT_EQ(music.music, 1);
  EXPECT_EQ(effect.audio_path, 3);
  EXPECT_EQ(effect.primary, 0);
  EXPECT_EQ(effect.music, 0);
  ASSERT_EQ(music.Play(), 1);
  ASSERT_EQ(effect.Play(), 1);
  const auto plays = audio().CallsOf(AudioOp::Play);
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_TRUE(plays[0].primary);
  EXPECT_EQ(plays[0].bus, 0);
  EXPECT_FALSE(plays[1].primary);
  EXPECT_EQ(plays[1].bus, 3);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DAudioTest, TheMidiFlagFollowsTheSuffixCaseSensitively) {
  const std::string song = testsupport::MakeSmf(testsupport::BeatsSong(8, 480));
  struct Case {
    const char* path;
    uint8_t midi;
  };
  // Only the lower-case suffix sets the midi flag, yet all three names load and give the same
  // length. The flag therefore says nothing certain about what a file contains.
  for (const Case& c : {Case{"bgm/song.mid", 1}, Case{"bgm/SONG.MID", 0}, Case{"bgm/song.Mid", 0}}) {
    SCOPED_TRACE(c.path);
    testsupport::WriteFile(c.path, song);
    DAudio d;
    ASSERT_EQ(d.Init(c.path, 1), 1);
    EXPECT_EQ(d.midi, c.midi);
    EXPECT_EQ(d.length, 6144);  // the same content either way
    d.Release();
  }
}

TEST_F(DAudioTest, LoopRepeatsTheWholeClipSampleExactlyUntilStop) {
  // 440 Hz over 12000 frames is exactly 110 periods, so the plain sine would join up smoothly. The
  // 0.9 at frame 0 makes a seam that is off by one sample visible.
  std::vector<float> tone = testsupport::Sine(440, 48000, 12000, 0.3f);  // 0.25 s
  tone[0] = 0.9f;                                                       // a mark at the start
  WriteClip("loop.wav", testsupport::ToStereo(tone));
  DAudio d;
  ASSERT_EQ(d.Init("loop.wav", 0), 1);
  EXPECT_EQ(d.SetLoop(1), 1);
  ASSERT_EQ(d.Play(), 1);
  EXPECT_TRUE(audio().CallsOf(AudioOp::Play)[0].loop);
  const std::vector<float> out = RenderLeft(60000);  // 1.25 s
  // 60000 frames are five passes of the clip. Frame 12000, for example, must be tone[0] again,
  // with no gap or fade at the seam.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], tone[i % tone.size()]) << i;
  d.Stop();
  const std::vector<float> after = RenderLeft(4800);
  EXPECT_EQ(Peak(after, 480), 0.0);  // silent within 10 ms
}

// The loop flag is read when a voice starts. With 2400 of 4800 frames played, the next render
// holds the other 2400 and then silence, although SetLoop has already returned 1.
TEST_F(DAudioTest, SetLoopOnASoundingVoiceWaitsForTheNextPlay) {
  WriteClip("once.wav", testsupport::ToStereo(std::vector<float>(4800, 0.2f)));
  DAudio d;
  ASSERT_EQ(d.Init("once.wav", 0), 1);
  ASSERT_EQ(d.Play(), 1);
  RenderLeft(2400);
  EXPECT_EQ(d.SetLoop(1), 1);
  EXPECT_EQ(audio().CallsOf(AudioOp::Play).size(), 1u);  // nothing reached the platform
  const std::vector<float> out = RenderLeft(4800);
  EXPECT_EQ(Peak(out, 2400), 0.0);  // the voice ended as it was started
  ASSERT_EQ(d.Play(), 1);
  // Twice the clip's length: a voice started without the loop flag would have ended by now.
  RenderLeft(9600);
  EXPECT_TRUE(audio().IsPlaying(d.clip));
}

TEST_F(DAudioTest, ASoundEffectPlayedTwiceOverlaps) {
  WriteClip("hit.wav", testsupport::ToStereo(testsupport::Sine(1000, 48000, 9600, 0.2f)));
  DAudio d;
  ASSERT_EQ(d.Init("hit.wav", 0), 1);
  ASSERT_EQ(d.Play(), 1);
  const double one = Rms(RenderLeft(4800), 0, 4800);
  d.Stop();
  // The stopped voice gets time to die away, so that the voice count below covers just the two new
  // ones.
  RenderLeft(4800);
  ASSERT_EQ(d.Play(), 1);
  ASSERT_EQ(d.Play(), 1);
  EXPECT_EQ(audio().VoicesOn(3), 2);
  const double two = Rms(RenderLeft(4800), 0, 4800);
  // Both voices start on the same frame and play the same sine in phase, so the amplitudes add up
  // to twice the single level. A restart in place of an overlap would give a ratio near 1.
  EXPECT_NEAR(two / one, 2.0, 0.02);
}

TEST_F(DAudioTest, ASecondMusicReplacesTheFirst) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(48000, 0.1f)));
  WriteClip("b.wav", testsupport::ToStereo(std::vector<float>(48000, 0.3f)));
  DAudio first, second;
  ASSERT_EQ(first.Init("a.wav", 1), 1);
  ASSERT_EQ(second.Init("b.wav", 1), 1);
  ASSERT_EQ(first.Play(), 1);
  RenderLeft(1000);
  ASSERT_EQ(second.Play(), 1);
  EXPECT_EQ(audio().Primary(), second.clip);
  EXPECT_FALSE(audio().IsPlaying(first.clip));
  const std::vector<float> out = RenderLeft(4800);
  // The level is read 10 ms after the change. If the first music still sounded, the sum would be
  // about 0.4 instead of 0.3.
  EXPECT_EQ(out[480], 0.3f);
}

TEST_F(DAudioTest, TwoObjectsOfOneFileStopApart) {
  WriteClip("bell.wav", testsupport::ToStereo(std::vector<float>(4800, 0.25f)));
  DAudio a, b;
  ASSERT_EQ(a.Init("bell.wav", 0), 1);
  ASSERT_EQ(b.Init("bell.wav", 0), 1);
  // Each object owns its own clip id even for the same file, and that is what lets Stop on one
  // leave the other alone. Two voices would add up to 0.5; the 0.25 below is one.
  EXPECT_NE(a.clip, b.clip);
  a.SetLoop(1);
  b.SetLoop(1);
  ASSERT_EQ(a.Play(), 1);
  ASSERT_EQ(b.Play(), 1);
  a.Stop();
  const std::vector<float> out = RenderLeft(4800);
  EXPECT_FALSE(audio().IsPlaying(a.clip));
  EXPECT_TRUE(audio().IsPlaying(b.clip));
  EXPECT_EQ(out[4000], 0.25f);
}

// A path that does not fit the kind is replaced by the kind's default, 3 for effects and 0 for
// music, and reported. An undefined number such as 7 gives two boxes in a fixed order: first the
// unknown path, then the mismatch with the kind.
TEST_F(DAudioTest, SetAudioPathKeepsEachKindOnItsPaths) {
  struct Case {
    const char* name;
    int music;
    uint8_t n;
    uint8_t path;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"effect on path 1", 0, 1, 3, {"SEにSE用以外のパスを設定しようとしました。"}},
      {"effect on path 4", 0, 4, 4, {}},
      {"effect on path 7", 0, 7, 3,
       {"DAudio::SetAudioPath/未定義のオーディオパスを設定しようとしました。", "SEにSE用以外のパスを設定しようとしました。"}},
      {"music on path 1", 1, 1, 1, {}},
      {"music on path 2", 1, 2, 0, {"BGMにBGM用以外のパスを設定しようとしました。"}},
      {"music on path 7", 1, 7, 0,
       {"DAudio::SetAudioPath/未定義のオーディオパスを設定しようとしました。", "BGMにBGM用以外のパスを設定しようとしました。"}},
  };
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DAudio d;
    ASSERT_EQ(d.Init("a.wav", c.music), 1);
    // Only boxes raised by SetAudioPath may count in the comparison.
    ClearBoxes();
    d.SetAudioPath(c.n);
    EXPECT_EQ(d.audio_path, c.path);
    EXPECT_EQ(Boxes(), c.boxes);
    d.Release();
  }
}

// Clear takes a music object back to path 3 with the music flag off. Since SetAudioPath shows a
// box when music is sent to an effect path, the reset must not trip over that check.
TEST_F(DAudioTest, ClearingMusicReportsNothing) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  DAudio d;
  ASSERT_EQ(d.Init("a.wav", 1), 1);
  ClearBoxes();
  d.Clear();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(d.audio_path, 3);
  EXPECT_EQ(d.music, 0);
  EXPECT_EQ(d.clip, 0u);
  DAudio fresh;  // the constructor's Clear neither
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(fresh.audio_path, 3);
}

TEST_F(DAudioTest, AnEmptyObjectSucceedsWithoutAPlatformCall) {
  DAudio d;
  EXPECT_EQ(d.Play(), 1);
  d.Stop();
  EXPECT_EQ(d.SetLoop(1), 1);
  // SetLoop reports success on an empty object but stores nothing, so a loop wish made before Init
  // is lost.
  EXPECT_EQ(d.looping, 0);
  d.Release();
  EXPECT_TRUE(audio().calls.empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DAudioTest, AFileThatCannotBeOpenedIsReportedWithItsPath) {
  DAudio d;
  EXPECT_EQ(d.Init("sound/none.wav", 0), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"sound/none.wavを開くのに失敗"}));
  // The box shows only the text, while error.txt puts the status number and name in front of it.
  EXPECT_EQ(testsupport::ReadFile("error.txt"), "Error:-5/NOT_FOUND/sound/none.wavを開くのに失敗\n");
  EXPECT_EQ(d.clip, 0u);
  // A path far longer than any fixed buffer is reported whole.
  const std::string deep = std::string(600, 'd') + "/x.wav";
  ClearBoxes();
  EXPECT_EQ(d.Init(deep.c_str(), 1), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{deep + "を開くのに失敗"}));
}

TEST_F(DAudioTest, BrokenMidiFilesAreReportedAsFilesThatCannotBeOpened) {
  const testsupport::SmfBreak cases[] = {testsupport::SmfBreak::BadMagic,         testsupport::SmfBreak::HeaderLength4,
                                         testsupport::SmfBreak::TrackPastEnd,     testsupport::SmfBreak::RunningStatusFirst,
                                         testsupport::SmfBreak::LongNumber,       testsupport::SmfBreak::Format2};
  for (testsupport::SmfBreak broken : cases) {
    SCOPED_TRACE(static_cast<int>(broken));
    testsupport::SmfSong song = testsupport::BeatsSong(4);
    song.broken = broken;
    testsupport::WriteSmf("bgm.mid", song);
    ClearBoxes();
    DAudio d;
    EXPECT_EQ(d.Init("bgm.mid", 1), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"bgm.midを開くのに失敗"}));
    // To the player a damaged file looks like a missing one. Only the status of the last call in
    // the log tells them apart.
    EXPECT_EQ(audio().calls.back().status, Status::BadData);
  }
  // A track without its end marker is the one defect here that is tolerated: the file still loads.
  testsupport::SmfSong no_end = testsupport::BeatsSong(4);
  no_end.tracks[1].end_of_track = false;
  testsupport::WriteSmf("bgm.mid", no_end);
  DAudio d;
  EXPECT_EQ(d.Init("bgm.mid", 1), 1);
}

// The old clip is stopped and unloaded before the new one is loaded, both times under its old id.
// Loop flag and path start afresh, so nothing of the looping effect carries over to the music.
TEST_F(DAudioTest, InitOnALoadedObjectReleasesTheOldClipFirst) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  WriteClip("b.wav", testsupport::ToStereo(std::vector<float>(480, 0.2f)));
  DAudio d;
  ASSERT_EQ(d.Init("a.wav", 0), 1);
  d.SetLoop(1);
  ASSERT_EQ(d.Play(), 1);
  const plat::ClipId old = d.clip;
  // From here on the log holds only what the second Init does.
  audio().calls.clear();
  ASSERT_EQ(d.Init("b.wav", 1), 1);
  const std::vector<AudioOp> ops = {AudioOp::StopClip, AudioOp::Unload, AudioOp::Load, AudioOp::Length};
  EXPECT_EQ(audio().Ops(), ops);
  EXPECT_EQ(audio().calls[0].id, old);
  EXPECT_EQ(audio().calls[1].id, old);
  EXPECT_EQ(audio().LiveClips(), 1u);
  EXPECT_EQ(d.looping, 0);
  EXPECT_EQ(d.audio_path, 0);
  RenderLeft(480);
  EXPECT_EQ(audio().VoicesOn(3), 0);  // the looping effect did not keep sounding
}

TEST_F(DAudioTest, ReleaseThenInitAgain) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  DAudio d;
  ASSERT_EQ(d.Init("a.wav", 0), 1);
  ASSERT_EQ(d.Play(), 1);
  d.Release();
  EXPECT_EQ(d.clip, 0u);
  EXPECT_EQ(audio().LiveClips(), 0u);
  ASSERT_EQ(d.Init("a.wav", 0), 1);
  ASSERT_EQ(d.Play(), 1);
  EXPECT_TRUE(audio().IsPlaying(d.clip));
}

// The two failures have different sources. The injected one hits the first Play and is used up by
// it; the second Play is refused by the platform itself, hence -4 and not -1. The box names the
// primary or secondary side according to the object's kind.
TEST_F(DAudioTest, PlayFailuresAreReportedByKind) {
  testsupport::WriteSmf("song.mid", testsupport::BeatsSong(2));
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  DAudio music, midi_effect;
  ASSERT_EQ(music.Init("a.wav", 1), 1);
  // Loading a MIDI file as an effect succeeds; the refusal comes only with Play.
  ASSERT_EQ(midi_effect.Init("song.mid", 0), 1);
  audio().FailCall(AudioOp::Play, Status::Failed);
  EXPECT_EQ(music.Play(), 0);
  EXPECT_EQ(midi_effect.Play(), 0);  // a MIDI file cannot be a sound effect
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"プライマリでの再生に失敗", "セカンダリでの再生に失敗"}));
  EXPECT_EQ(testsupport::ReadFile("error.txt"),
            "Error:-1/FAILED/プライマリでの再生に失敗\nError:-4/UNSUPPORTED/セカンダリでの再生に失敗\n");
}

TEST_F(DAudioTest, AnObjectOutlivingTheShutDownIsRefusedWithoutACrash) {
  WriteClip("a.wav", testsupport::ToStereo(std::vector<float>(480, 0.1f)));
  // Allocated with new so that the destructor runs inside the test, before the last check of the
  // log.
  auto* d = new DAudio;
  ASSERT_EQ(d->Init("a.wav", 0), 1);
  ASSERT_EQ(d->Play(), 1);
  ReleaseDMAudio();
  d->Stop();
  d->Release();
  // Stop and Release still pass the old id on, and the platform answers with a status instead of
  // touching a clip that is gone.
  EXPECT_EQ(audio().calls.back().status, Status::InvalidCall);
  delete d;  // the destructor calls nothing
  EXPECT_EQ(audio().calls.back().op, AudioOp::Unload);
}

}  // namespace
