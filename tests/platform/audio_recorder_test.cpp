// The headless audio: content sniffing at Load, lengths, argument checks, the
// call log, scripted failures, the voice model and rendering given samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/audio_recorder.h"
#include "support/headless_env.h"
#include "support/smf_writer.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace {

using plat::Fx;
using plat::Status;
using plat::headless::AudioOp;
using testsupport::Headless;
using testsupport::WavSpec;

// Drives the headless audio backend through the one object that Headless() holds, so a test sees
// only what the calls since its own SetUp have done. Helpers write small WAV and MIDI files under
// relative names, Load turns a name into a clip id, and the other calls take that id. Results are
// read back from returned statuses, from the call log and from the voice state. Time for the
// voices moves only when a test calls Render, which also hands back the mixed frames. SetUp calls
// Start because calls on a stopped backend are refused.
class RecordingAudioTest : public testsupport::TempDirTest {
 protected:
  plat::headless::RecordingAudio& audio() { return Headless().audio; }
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(audio().Start(), Status::Ok);
  }
};

TEST_F(RecordingAudioTest, LoadTellsWavFromMidiByContent) {
  testsupport::WriteWav("tone.wav", std::vector<float>(480, 0.1f));
  testsupport::WriteSmf("song_named.wav", testsupport::BeatsSong(4));
  // A RIFF-wrapped song begins with the same four bytes as a WAV file, so the check has to look
  // further into the header than that.
  testsupport::WriteFile("song.rmi", testsupport::WrapRmid(testsupport::MakeSmf(testsupport::BeatsSong(4))));
  testsupport::WriteFile("text.mid", "this is no music");
  testsupport::WriteWav("nofmt.wav", std::vector<float>(480, 0.1f), WavSpec{.broken = testsupport::WavBreak::NoFmt});
  testsupport::SmfSong broken = testsupport::BeatsSong(4);
  broken.broken = testsupport::SmfBreak::LongNumber;
  testsupport::WriteSmf("broken.mid", broken);
  struct Case {
    const char* path;
    Status status;
  };
  // TONE.WAV was written as tone.wav, so the lookup must ignore case. A file that exists but
  // cannot be used gives BadData, while one that was never written gives NotFound.
  const Case cases[] = {
      {"tone.wav", Status::Ok},         {"song_named.wav", Status::Ok},  {"song.rmi", Status::Ok},
      {"TONE.WAV", Status::Ok},         {"text.mid", Status::BadData},   {"nofmt.wav", Status::BadData},
      {"broken.mid", Status::BadData},  {"none.wav", Status::NotFound},
  };
  // Holds the last id handed out. Failed loads in between leave it alone, so ids must rise from
  // one success to the next.
  plat::ClipId last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    plat::ClipId id = 0;
    EXPECT_EQ(audio().Load(c.path, id), c.status);
    if (c.status == Status::Ok) {
      EXPECT_GT(id, last);  // a new id per call
      last = id;
    } else {
      EXPECT_EQ(id, 0u);
    }
    // Failed loads are logged too, and the path is kept as the caller spelled it: TONE.WAV stays
    // in capitals.
    EXPECT_EQ(audio().calls.back().path, c.path);
    EXPECT_EQ(audio().calls.back().status, c.status);
  }
  // Four of the eight cases load, and nothing is unloaded in between.
  EXPECT_EQ(audio().LiveClips(), 4u);
}

// Lengths are in music time, where one second of a WAV is 1536 units: 22050 frames at 44100 Hz
// last 0.5 s and give 768. For the song, 8 beats of 768 units give 6144.
TEST_F(RecordingAudioTest, LengthComesFromTheHeaderOrTheTicks) {
  testsupport::WriteWav("half.wav", std::vector<float>(22050, 0.1f), WavSpec{.rate = 44100});
  testsupport::WriteWav("piped.wav", std::vector<float>(48000, 0.1f), WavSpec{.broken = testsupport::WavBreak::StreamSizes});
  testsupport::WriteSmf("eight.mid", testsupport::BeatsSong(8, 480));
  struct Case {
    const char* path;
    int32_t music_time;
  };
  for (const Case& c : {Case{"half.wav", 768}, Case{"piped.wav", 1536}, Case{"eight.mid", 6144}}) {
    SCOPED_TRACE(c.path);
    plat::ClipId id = 0;
    ASSERT_EQ(audio().Load(c.path, id), Status::Ok);
    // Starts at a value no case expects, so a Length that returned Ok without writing its result
    // would show.
    int32_t t = -1;
    EXPECT_EQ(audio().Length(id, t), Status::Ok);
    EXPECT_EQ(t, c.music_time);
  }
  int32_t t = 0;
  EXPECT_EQ(audio().Length(999, t), Status::InvalidCall);
}

TEST_F(RecordingAudioTest, ArgumentsOutsideTheirRangesAreRefused) {
  testsupport::WriteWav("a.wav", std::vector<float>(480, 0.1f));
  testsupport::WriteSmf("m.mid", testsupport::BeatsSong(2));
  plat::ClipId wav = 0, midi = 0;
  ASSERT_EQ(audio().Load("a.wav", wav), Status::Ok);
  ASSERT_EQ(audio().Load("m.mid", midi), Status::Ok);
  auto& a = audio();
  struct Case {
    const char* name;
    Status got;
    Status want;
  };
  // The calls run while this table is built, from top to bottom, so their order matters: the
  // parameter on bus 3 is refused first because no effect is set yet, and the later ones work on
  // the echo. MIDI gets Unsupported only as a secondary; as the music it plays.
  const Case cases[] = {
      {"volume -9600", a.SetBusVolume(0, -9600), Status::Ok},
      {"volume 0", a.SetBusVolume(4, 0), Status::Ok},
      {"volume -9601", a.SetBusVolume(0, -9601), Status::InvalidCall},
      {"volume +1", a.SetBusVolume(2, 1), Status::InvalidCall},
      {"bus 5", a.SetBusVolume(5, 0), Status::InvalidCall},
      {"bus -1", a.SetBusVolume(-1, 0), Status::InvalidCall},
      {"parameter without an effect", a.SetEffectParam(3, 0.0f), Status::InvalidCall},
      {"effect on bus 2", a.SetBusEffect(2, Fx::Echo), Status::InvalidCall},
      {"effect 10", a.SetBusEffect(3, static_cast<Fx>(10)), Status::InvalidCall},
      {"echo on bus 3", a.SetBusEffect(3, Fx::Echo), Status::Ok},
      {"echo feedback 50", a.SetEffectParam(3, 50.0f), Status::Ok},
      {"echo feedback 101", a.SetEffectParam(3, 101.0f), Status::InvalidCall},
      {"parameter on bus 0", a.SetEffectParam(0, 50.0f), Status::InvalidCall},
      {"play on bus 5", a.Play(wav, 5, false, false), Status::InvalidCall},
      {"play unknown id", a.Play(12345, 3, false, false), Status::InvalidCall},
      {"MIDI as a secondary", a.Play(midi, 3, false, false), Status::Unsupported},
      {"MIDI as the music", a.Play(midi, 0, true, true), Status::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // -9600 was accepted and -9601 refused afterwards, so the earlier value must still stand. The
  // same goes for the echo parameter, 50 and then 101.
  EXPECT_EQ(a.BusVolume(0), -9600);  // the refused calls changed nothing
  EXPECT_EQ(a.EffectParam(), 50.0f);
  EXPECT_EQ(a.Primary(), midi);
}

TEST_F(RecordingAudioTest, NothingWorksBeforeStartOrAfterStop) {
  testsupport::WriteWav("a.wav", std::vector<float>(480, 0.1f));
  plat::ClipId id = 0;
  ASSERT_EQ(audio().Load("a.wav", id), Status::Ok);
  // Looped, so the clip is still sounding when Stop arrives.
  ASSERT_EQ(audio().Play(id, 3, false, true), Status::Ok);
  audio().Stop();
  audio().Stop();  // safe twice
  EXPECT_EQ(audio().LiveClips(), 0u);
  int32_t t = 0;
  EXPECT_EQ(audio().Play(id, 3, false, false), Status::InvalidCall);
  EXPECT_EQ(audio().Length(id, t), Status::InvalidCall);
  EXPECT_EQ(audio().SetBusVolume(0, 0), Status::InvalidCall);
  plat::ClipId other = 0;
  // The file is still there, so the refusal comes from the stopped state and not from the path.
  EXPECT_EQ(audio().Load("a.wav", other), Status::InvalidCall);
  audio().StopClip(id);
  audio().Unload(id);
  // The refusal of Unload is read from the log; a call on stopped audio is recorded like any
  // other.
  EXPECT_EQ(audio().calls.back().op, AudioOp::Unload);
  EXPECT_EQ(audio().calls.back().status, Status::InvalidCall);
  // Started again, the old id stays unknown and new ids are new.
  ASSERT_EQ(audio().Start(), Status::Ok);
  EXPECT_EQ(audio().Play(id, 3, false, false), Status::InvalidCall);
  ASSERT_EQ(audio().Load("a.wav", other), Status::Ok);
  // Ids go on rising across a restart, so an id kept from before Stop can never name a newer clip.
  EXPECT_GT(other, id);
}

TEST_F(RecordingAudioTest, ScriptedFailuresSkipThenFail) {
  // The last two arguments are the calls to let through and the calls to fail after them. With 1
  // and 2, the first call succeeds, the second and third fail, and the fourth succeeds again.
  audio().FailCall(AudioOp::SetBusVolume, Status::Failed, 1, 2);
  const Status got[] = {audio().SetBusVolume(0, -100), audio().SetBusVolume(1, -200), audio().SetBusVolume(2, -300),
                        audio().SetBusVolume(3, -400)};
  EXPECT_EQ(got[0], Status::Ok);
  EXPECT_EQ(got[1], Status::Failed);
  EXPECT_EQ(got[2], Status::Failed);
  EXPECT_EQ(got[3], Status::Ok);
  EXPECT_EQ(audio().BusVolume(1), 0);  // a failed call changes nothing
  EXPECT_EQ(audio().BusVolume(3), -400);

  // Skips none, and a count of -1 does not run out: both Start calls below fail. Stop comes before
  // them, so they are made on stopped audio.
  audio().FailCall(AudioOp::Start, Status::Failed, 0, -1);
  audio().Stop();
  EXPECT_EQ(audio().Start(), Status::Failed);
  EXPECT_EQ(audio().Start(), Status::Failed);
  EXPECT_FALSE(audio().Started());
}

TEST_F(RecordingAudioTest, TheLogKeepsEveryArgument) {
  testsupport::WriteWav("a.wav", std::vector<float>(480, 0.1f));
  plat::ClipId id = 0;
  ASSERT_EQ(audio().Load("a.wav", id), Status::Ok);
  // Moves the input on before the logged calls, so the frame stored with Play can be compared with
  // the input's own count.
  Headless().input.BeginFrame();
  Headless().input.BeginFrame();
  ASSERT_EQ(audio().SetBusVolume(2, -1234), Status::Ok);
  ASSERT_EQ(audio().Play(id, 3, false, true), Status::Ok);
  const auto plays = audio().CallsOf(AudioOp::Play);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].id, id);
  EXPECT_EQ(plays[0].bus, 3);
  EXPECT_FALSE(plays[0].primary);
  EXPECT_TRUE(plays[0].loop);
  EXPECT_EQ(plays[0].frame, Headless().input.frame());
  EXPECT_EQ(audio().CallsOf(AudioOp::SetBusVolume)[0].millibel, -1234);
  // The first entry is the Start made by SetUp. Reading the log through CallsOf adds nothing to
  // it.
  const std::vector<AudioOp> ops = {AudioOp::Start, AudioOp::Load, AudioOp::SetBusVolume, AudioOp::Play};
  EXPECT_EQ(audio().Ops(), ops);
}

TEST_F(RecordingAudioTest, VoiceModelFollowsTheClipsLength) {
  testsupport::WriteWav("short.wav", std::vector<float>(2400, 0.1f), WavSpec{.rate = 24000});  // 0.1 s
  plat::ClipId a = 0, b = 0;
  ASSERT_EQ(audio().Load("short.wav", a), Status::Ok);
  ASSERT_EQ(audio().Load("short.wav", b), Status::Ok);
  ASSERT_EQ(audio().Play(a, 3, false, false), Status::Ok);
  ASSERT_EQ(audio().Play(b, 0, true, false), Status::Ok);
  // Only the first clip counts here; the second plays on bus 0 as the primary.
  EXPECT_EQ(audio().VoicesOn(3), 1);
  EXPECT_EQ(audio().Primary(), b);
  EXPECT_TRUE(audio().IsPlaying(a));
  // 2400 frames at 24 kHz fill 4800 output frames, so after 4700 the clip must still play.
  // Counting file frames without the rate would have ended it at 2400.
  audio().Render(4700);
  EXPECT_TRUE(audio().IsPlaying(a));
  audio().Render(200);  // 4800 frames at 48 kHz: both ended
  EXPECT_FALSE(audio().IsPlaying(a));
  EXPECT_EQ(audio().Primary(), 0u);
}

TEST_F(RecordingAudioTest, GivenSamplesAreRenderedAndSharedByEveryId) {
  testsupport::WriteWav("beep.wav", std::vector<float>(100, 0.0f));
  // The file itself holds silence, so any sound in the output must come from these samples.
  audio().SetSamples("beep.wav", testsupport::ToStereo(std::vector<float>(100, 0.25f)));
  plat::ClipId a = 0, b = 0;
  ASSERT_EQ(audio().Load("beep.wav", a), Status::Ok);
  ASSERT_EQ(audio().Load(".\\beep.wav", b), Status::Ok);  // the same file, named otherwise
  ASSERT_EQ(audio().Play(a, 2, false, false), Status::Ok);
  ASSERT_EQ(audio().Play(b, 2, false, false), Status::Ok);
  const std::vector<float> out = audio().Render(200);
  // Two voices of 0.25 add up to 0.5. The output is interleaved stereo, so frame n starts at index
  // 2n: frame 99 is the last with sound and frame 100 is silent.
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[99 * 2], 0.5f);
  EXPECT_EQ(out[100 * 2], 0.0f);
  // Stopping one id leaves the other.
  ASSERT_EQ(audio().Play(a, 2, false, true), Status::Ok);
  ASSERT_EQ(audio().Play(b, 2, false, true), Status::Ok);
  // Both ids share one set of samples, so the stop has to go by id and not by path. The voices
  // loop, so neither could have ended by itself.
  audio().StopClip(a);
  EXPECT_FALSE(audio().IsPlaying(a));
  EXPECT_TRUE(audio().IsPlaying(b));
}

TEST_F(RecordingAudioTest, UnloadRampsOutWithoutReadingFreedSamples) {
  testsupport::WriteWav("loop.wav", std::vector<float>(100, 0.0f));
  audio().SetSamples("loop.wav", testsupport::ToStereo(std::vector<float>(1000, 0.5f)));
  plat::ClipId id = 0;
  ASSERT_EQ(audio().Load("loop.wav", id), Status::Ok);
  ASSERT_EQ(audio().Play(id, 3, false, true), Status::Ok);
  // Gets the voice under way, so that Unload hits it in the middle of the clip.
  audio().Render(100);
  audio().Unload(id);
  // The path's samples are replaced: only the ramping voice still holds the old ones.
  audio().SetSamples("loop.wav", {});
  const std::vector<float> out = testsupport::Channel(audio().Render(480), 0);
  // The sound must fade from near 0.5 instead of stopping at once, and reach zero within the 480
  // frames rendered, which are 10 ms at 48 kHz.
  EXPECT_GT(out[0], 0.4f);
  EXPECT_EQ(out[479], 0.0f);
  EXPECT_EQ(audio().LiveClips(), 0u);
  EXPECT_EQ(audio().VoicesOn(3), 0);
}

}  // namespace
