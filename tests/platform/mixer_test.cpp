// The software mixer: bus gains, the primary and the secondaries, ramps,
// loops, clipping, the shared reverb of buses 1 and 4 and a MIDI synth voice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/mixer.h"
#include "support/wav_writer.h"

namespace {

using plat::ClipSamples;
using plat::Mixer;
using testsupport::Peak;

constexpr int kRate = 48000;

// The frame count is that of the mono input, not of the doubled stereo data. The mixer is given
// the address of the result and goes on reading through it, so a clip must outlive its voices.
ClipSamples Clip(const std::vector<float>& mono) {
  ClipSamples c;
  c.data = testsupport::ToStereo(mono);
  c.frames = mono.size();
  return c;
}

ClipSamples Constant(size_t frames, float v) { return Clip(std::vector<float>(frames, v)); }

// Returns the left channel only; clips made by Clip come from mono input. Each call continues
// where the previous one stopped, so tests also use it to advance time.
std::vector<float> Render(Mixer& m, size_t frames) {
  std::vector<float> out(frames * 2);
  m.Render(out.data(), frames);
  return testsupport::Channel(out, 0);
}

TEST(Mixer, BusGainIsTenToTheMillibelOverTwoThousand) {
  EXPECT_EQ(Mixer::BusGain(0), 1.0f);
  // 10^(-1000/2000) = 0.316228, and -2000 gives 0.1. At -9600 the formula would still give about
  // 0.000016, but the gain is cut to exactly 0 there.
  EXPECT_NEAR(Mixer::BusGain(-1000), 0.316228, 1e-6);
  EXPECT_NEAR(Mixer::BusGain(-2000), 0.1, 1e-7);
  EXPECT_GT(Mixer::BusGain(-9599), 0.0f);
  EXPECT_EQ(Mixer::BusGain(-9600), 0.0f);
}

TEST(Mixer, GainScalesTheVoicesBeforeTheEffect) {
  Mixer m(kRate);
  const ClipSamples impulse = Clip(testsupport::Impulse(10, 0, 1.0f));
  m.SetBusEffect(plat::Fx::Echo);
  m.SetBusVolume(3, -1000);
  m.PlaySecondary(1, &impulse, 3, false);
  const std::vector<float> out = Render(m, 30000);
  // The echo passes half the input at once and repeats it equally loud 24000 frames later, half a
  // second at this rate. Both carry the bus gain once: 0.5 * 0.316228 = 0.158.
  EXPECT_NEAR(out[0], 0.5 * 0.316228, 0.5 * 0.316228 * 0.01);
  EXPECT_NEAR(out[24000], 0.5 * 0.316228, 0.5 * 0.316228 * 0.01);
}

TEST(Mixer, SilentBusesRenderExactZeros) {
  Mixer m(kRate);
  const ClipSamples loud = Clip(testsupport::Sine(440, kRate, 4800, 0.9f));
  for (int bus : {0, 1}) {
    // At this volume the gain is exactly 0, so the comparison needs no tolerance. Bus 1 also feeds
    // the reverb, which must stay silent too.
    m.SetBusVolume(bus, -9600);
    m.PlayPrimary(10 + bus, &loud, bus, true);
    for (float v : Render(m, 9600)) ASSERT_EQ(v, 0.0f);
  }
}

TEST(Mixer, PrimaryReplacesThePrimaryOnBothMusicBusesWithARamp) {
  Mixer m(kRate);
  const ClipSamples a = Constant(1000, 0.25f);
  const ClipSamples b = Constant(1000, 0.5f);
  m.PlayPrimary(1, &a, 0, true);
  Render(m, 500);
  m.PlayPrimary(2, &b, 1, true);
  EXPECT_EQ(m.Primary(), 2u);
  // The replaced song no longer counts as a voice, although its fade-out is still to be heard in
  // the next render.
  EXPECT_EQ(m.VoicesOn(0), 0);
  EXPECT_EQ(m.VoicesOn(1), 1);
  std::vector<float> out = Render(m, 2000);
  // The old song fades out over the ramp, the new one starts at once.
  const size_t ramp = m.RampFrames();
  // Five milliseconds at 48000 frames per second are 240 frames.
  EXPECT_GE(ramp, 200u);
  EXPECT_LE(ramp, 260u);
  // Both songs sound in the first frame: 0.25 + 0.5 = 0.75.
  EXPECT_NEAR(out[0], 0.75, 0.01);
  for (size_t i = 1; i < ramp; ++i) ASSERT_LE(out[i], out[i - 1]) << i;
  // Bus 1's reverb send adds a little after the first ~25 ms; before it the
  // new song alone.
  for (size_t i = ramp; i < 1000; ++i) ASSERT_EQ(out[i], 0.5f) << i;
}

TEST(Mixer, SecondariesOverlap) {
  Mixer m(kRate);
  const ClipSamples c = Constant(1000, 0.2f);
  m.PlaySecondary(1, &c, 3, false);
  // Playing the same clip again adds a second voice and does not restart the first, so the samples
  // add up to 0.4.
  m.PlaySecondary(1, &c, 3, false);
  EXPECT_EQ(m.VoicesOn(3), 2);
  EXPECT_FLOAT_EQ(Render(m, 10)[5], 0.4f);
}

TEST(Mixer, FullSecondariesGiveWayOldestNonLoopingFirst) {
  struct Case {
    const char* name;
    bool first_loops;
    bool all_loop;
    plat::ClipId gone;
  };
  const Case cases[] = {
      {"the oldest one-shot gives way", true, false, 2},
      {"every voice loops: the oldest of all", true, true, 1},
  };
  const ClipSamples c = Constant(100000, 0.001f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Mixer m(kRate);
    // Fills every secondary slot, with id 1 the oldest, so the play that follows has to displace a
    // voice.
    for (plat::ClipId id = 1; id <= Mixer::kMaxSecondaries; ++id) {
      m.PlaySecondary(id, &c, 3, k.all_loop || (id == 1 && k.first_loops));
    }
    m.PlaySecondary(1000, &c, 3, false);
    EXPECT_TRUE(m.IsPlaying(1000));
    EXPECT_FALSE(m.IsPlaying(k.gone));
    EXPECT_EQ(m.VoicesOn(3), static_cast<int>(Mixer::kMaxSecondaries));
    // The neighbours of the displaced voice are checked as well, since the count alone would not
    // show which one went.
    for (plat::ClipId id = 1; id <= 5; ++id) {
      if (id != k.gone) {
        EXPECT_TRUE(m.IsPlaying(id)) << id;
      }
    }
  }
}

TEST(Mixer, StopRampsOutWithinFiveMilliseconds) {
  Mixer m(kRate);
  const ClipSamples c = Constant(4800, 0.5f);
  m.PlaySecondary(7, &c, 2, true);
  Render(m, 100);
  m.StopClip(7);
  // A stopped clip reports as not playing at once, while its samples are still being read. Whoever
  // owns them must go by References, not IsPlaying, before releasing them.
  EXPECT_FALSE(m.IsPlaying(7));
  EXPECT_TRUE(m.References(&c));  // the ramp still reads the samples
  const std::vector<float> out = Render(m, 480);
  // A linear fade from 0.5 falls by this much per frame. A larger drop would be a jump in the
  // signal, an audible click.
  const float step = 0.5f / static_cast<float>(m.RampFrames());
  for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i - 1] - out[i], step * 1.01f) << i;
  for (size_t i = m.RampFrames(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_FALSE(m.References(&c));
}

TEST(Mixer, ForgetClipCutsEvenARamp) {
  Mixer m(kRate);
  const ClipSamples c = Constant(4800, 0.5f);
  m.PlaySecondary(7, &c, 3, true);
  m.StopClip(7);
  // Unlike StopClip, this drops the voice without finishing the fade, so nothing refers to the
  // samples once it returns.
  m.ForgetClip(7);
  EXPECT_FALSE(m.References(&c));
  EXPECT_EQ(Peak(Render(m, 100)), 0.0);
}

TEST(Mixer, LoopsAreSampleExactAndOneShotsEnd) {
  Mixer m(kRate);
  std::vector<float> ramp(12000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5f * static_cast<float>(i) / 12000.0f;
  const ClipSamples c = Clip(ramp);
  m.PlaySecondary(1, &c, 2, true);
  // Five passes over 12000 frames. The samples rise steadily, so a frame skipped or doubled at the
  // seam would show up as a mismatch.
  const std::vector<float> looped = Render(m, 60000);
  for (size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], ramp[i % ramp.size()]) << i;
  m.StopAll();
  m.PlaySecondary(2, &c, 2, false);
  const std::vector<float> once = Render(m, 13000);
  EXPECT_FALSE(m.IsPlaying(2));
  // Only frames from 12000 on are checked: the one-shot must end with its last sample and not wrap
  // round.
  EXPECT_EQ(Peak(once, 12000), 0.0);
}

TEST(Mixer, OutputIsHardClipped) {
  Mixer m(kRate);
  const ClipSamples c = Constant(100, 0.8f);
  const ClipSamples n = Constant(100, -0.8f);
  m.PlaySecondary(1, &c, 2, false);
  m.PlaySecondary(2, &c, 2, false);
  // 0.8 + 0.8 = 1.6 is cut to 1. The four negative voices added below bring the sum to 1.6 - 3.2 =
  // -1.6, which is cut to -1.
  EXPECT_EQ(Render(m, 10)[3], 1.0f);
  m.PlaySecondary(3, &n, 2, false);
  m.PlaySecondary(4, &n, 2, false);
  m.PlaySecondary(5, &n, 2, false);
  m.PlaySecondary(6, &n, 2, false);
  EXPECT_EQ(Render(m, 10)[3], -1.0f);
}

TEST(Mixer, BusesOneAndFourSendIntoTheSharedReverb) {
  struct Case {
    int bus;
    bool tail;
  };
  const ClipSamples impulse = Clip(testsupport::Impulse(10, 0, 1.0f));
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.bus);
    Mixer m(kRate);
    m.PlaySecondary(1, &impulse, c.bus, false);
    const std::vector<float> out = Render(m, kRate / 2);
    // The direct sound is the same on every bus; the reverb only adds to it later.
    EXPECT_EQ(out[0], 1.0f);
    if (c.tail) {
      // The clip is 10 frames long, so anything from frame 10 on can only be reverb.
      EXPECT_GT(Peak(out, 10), 0.001);
      EXPECT_LT(Peak(out, 10), 0.316 * 0.5);  // sent at -10 dB
    } else {
      EXPECT_EQ(Peak(out, 10), 0.0);
    }
  }
}

// A synth that plays a constant for a while.
class FakeSynth final : public plat::MusicSynth {
 public:
  explicit FakeSynth(size_t frames) : left_(frames) {}
  void RenderMusic(float* l, float* r, size_t n) override {
    for (size_t i = 0; i < n; ++i) l[i] = r[i] = left_ > i ? 0.1f : 0.0f;
    // The counter is unsigned, so it is clamped at 0 instead of being allowed to wrap.
    left_ = left_ > n ? left_ - n : 0;
    ++calls;
  }
  bool MusicPlaying() override { return left_ > 0; }
  // Lets a test see whether the mixer still asks this synth for sound.
  int calls = 0;

 private:
  size_t left_;
};

TEST(Mixer, MidiMusicPlaysOnItsBusWithoutTheSend) {
  Mixer m(kRate);
  FakeSynth synth(Mixer::kBlock * 4);
  m.SetBusVolume(1, -2000);
  m.PlayPrimaryMusic(5, &synth, 1);
  EXPECT_EQ(m.Primary(), 5u);
  const std::vector<float> out = Render(m, Mixer::kBlock * 8);
  // The synth's 0.1 times the bus gain of 0.1 for -2000.
  EXPECT_NEAR(out[0], 0.01, 1e-6);
  // The synth carries its own reverb: nothing follows the song.
  EXPECT_EQ(Peak(out, Mixer::kBlock * 4), 0.0);
  // The primary id falls back to 0 by itself once the synth reports that it has finished.
  EXPECT_EQ(m.Primary(), 0u);

  FakeSynth long_song(kRate * 10);
  const ClipSamples wav = Constant(1000, 0.3f);
  m.PlayPrimaryMusic(6, &long_song, 0);
  Render(m, Mixer::kBlock);
  m.PlayPrimary(7, &wav, 0, false);
  const int calls = long_song.calls;
  Render(m, Mixer::kBlock * 2);
  // A replaced synth is not rendered again, not even for a fade, unlike a replaced clip, which is
  // still read during its ramp.
  EXPECT_EQ(long_song.calls, calls);
}

TEST(Mixer, ResetRestoresFullVolumeAndNoEffect) {
  Mixer m(kRate);
  m.SetBusVolume(2, -500);
  m.SetBusEffect(plat::Fx::Gargle);
  const ClipSamples c = Constant(100, 0.1f);
  m.PlaySecondary(1, &c, 2, true);
  // Also drops the looping voice without a fade: the clip is no longer referenced, though nothing
  // has been rendered since.
  m.Reset();
  EXPECT_EQ(m.BusVolume(2), 0);
  EXPECT_EQ(m.Effect(), plat::Fx::None);
  EXPECT_FALSE(m.IsPlaying(1));
  EXPECT_FALSE(m.References(&c));
}

}  // namespace
