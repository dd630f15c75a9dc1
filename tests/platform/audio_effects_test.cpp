// The nine effects of bus 3, measured offline: impulses, sines and noise in,
// delays, gains, periods and decay times out. Gross properties, not bit-exact
// output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/audio_effects.h"
#include "support/wav_writer.h"

namespace {

using plat::Fx;
using testsupport::Db;
using testsupport::Peak;
using testsupport::Rms;

constexpr int kRate = 48000;

struct Stereo {
  std::vector<float> l, r;
};

// Runs `in` (mono, on both channels) through a fresh effect, in blocks of
// 816 frames as the device would.
Stereo Process(Fx fx, std::optional<float> param, const std::vector<float>& in) {
  plat::BusEffect effect(kRate);
  effect.Select(fx);
  if (param) {
    EXPECT_EQ(effect.SetParam(*param), plat::Status::Ok) << *param;
  }
  Stereo out{in, in};
  for (size_t at = 0; at < in.size(); at += 816) {
    const size_t n = std::min<size_t>(816, in.size() - at);
    effect.Process(out.l.data() + at, out.r.data() + at, n);
  }
  return out;
}

std::vector<float> Minus(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

// Seconds for the backward-integrated energy to fall from -5 to -35 dB,
// doubled: the 60 dB decay time.
double DecayTime(const std::vector<float>& x) {
  std::vector<double> tail(x.size() + 1, 0.0);
  for (size_t i = x.size(); i-- > 0;) tail[i] = tail[i + 1] + static_cast<double>(x[i]) * x[i];
  const double total = tail[0];
  size_t t5 = 0, t35 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double db = 10 * std::log10(tail[i] / total + 1e-30);
    if (t5 == 0 && db <= -5) t5 = i;
    if (db <= -35) {
      t35 = i;
      break;
    }
  }
  return 2.0 * static_cast<double>(t35 - t5) / kRate;
}

// Two one-pole low-passes at `hz`: the band a reverb time is quoted for (the
// highs die sooner, by the effect's HF ratio).
std::vector<float> LowBand(const std::vector<float>& x, double hz) {
  const double a = 1.0 - std::exp(-2 * 3.14159265358979 * hz / kRate);
  double l1 = 0, l2 = 0;
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    l1 += a * (x[i] - l1);
    l2 += a * (l1 - l2);
    y[i] = static_cast<float>(l2);
  }
  return y;
}

// Energy of a one-pole filtered copy: low-pass (high = false) or its
// complement, the high-pass, at `hz`.
double BandEnergy(const std::vector<float>& x, double hz, bool high, size_t from, size_t to) {
  const double a = 1.0 - std::exp(-2 * 3.14159265358979 * hz / kRate);
  double lp = 0, e = 0;
  for (size_t i = 0; i < to; ++i) {
    lp += a * (x[i] - lp);
    const double y = high ? x[i] - lp : lp;
    if (i >= from) e += y * y;
  }
  return e;
}

TEST(AudioEffects, ParameterRangesRefuseNanInfinityAndValuesOutside) {
  const Fx all[] = {Fx::Chorus, Fx::Compressor, Fx::Distortion, Fx::Echo, Fx::I3dl2Reverb,
                    Fx::Flanger, Fx::Gargle, Fx::ParamEq, Fx::WavesReverb};
  const float inf = std::numeric_limits<float>::infinity();
  for (Fx fx : all) {
    SCOPED_TRACE(static_cast<int>(fx));
    const plat::EffectParamRange r = plat::EffectParamRangeOf(fx);
    EXPECT_TRUE(plat::EffectParamAccepted(fx, r.lo));
    EXPECT_TRUE(plat::EffectParamAccepted(fx, r.hi));
    EXPECT_TRUE(plat::EffectParamAccepted(fx, r.def));
    EXPECT_FALSE(plat::EffectParamAccepted(fx, std::nextafter(r.lo, -inf)));
    EXPECT_FALSE(plat::EffectParamAccepted(fx, std::nextafter(r.hi, inf)));
    EXPECT_FALSE(plat::EffectParamAccepted(fx, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(plat::EffectParamAccepted(fx, inf));
    EXPECT_FALSE(plat::EffectParamAccepted(fx, -inf));
    // A refused value keeps the parameter as it was.
    plat::BusEffect effect(kRate);
    effect.Select(fx);
    EXPECT_EQ(effect.SetParam(std::numeric_limits<float>::quiet_NaN()), plat::Status::InvalidCall);
    EXPECT_EQ(effect.Param(), r.def);
  }
  EXPECT_FALSE(plat::EffectParamAccepted(Fx::None, 0.0f));
  plat::BusEffect none(kRate);
  EXPECT_EQ(none.SetParam(0.0f), plat::Status::InvalidCall);
}

TEST(AudioEffects, EchoRepeatsEveryHalfSecondScaledByTheFeedback) {
  const Stereo out = Process(Fx::Echo, 50.0f, testsupport::Impulse(60000, 0, 1.0f));
  for (const auto* ch : {&out.l, &out.r}) {
    EXPECT_NEAR((*ch)[0], 0.5, 0.005);
    EXPECT_NEAR((*ch)[24000], 0.5, 0.005);
    EXPECT_NEAR((*ch)[48000], 0.25, 0.0025);
    EXPECT_EQ(Peak(*ch, 1, 24000), 0.0);  // nothing between
  }
}

TEST(AudioEffects, SelectingAgainCutsTheTail) {
  plat::BusEffect effect(kRate);
  effect.Select(Fx::Echo);
  std::vector<float> l = testsupport::Impulse(30000, 0, 1.0f), r = l;
  effect.Process(l.data(), r.data(), 1000);
  effect.Select(Fx::Echo);
  effect.Process(l.data() + 1000, r.data() + 1000, 29000);
  EXPECT_EQ(Peak(l, 1000, 30000), 0.0);
}

TEST(AudioEffects, GargleModulatesAtTwentyHertz) {
  const std::vector<float> sine = testsupport::Sine(1000, kRate, 12000, 0.5f);
  struct Case {
    const char* name;
    float shape;
  };
  for (const Case& c : {Case{"triangle", 0.0f}, Case{"square", 1.0f}}) {
    SCOPED_TRACE(c.name);
    const Stereo out = Process(Fx::Gargle, c.shape, sine);
    // 2400 frames are 50 periods of the sine: the envelope repeats with them.
    for (size_t i = 0; i + 2400 < sine.size(); ++i) ASSERT_NEAR(out.l[i + 2400], out.l[i], 1e-5) << i;
    if (c.shape == 1.0f) {
      for (size_t p = 0; p < sine.size(); p += 2400) {
        for (size_t i = p; i < p + 1200; ++i) ASSERT_EQ(out.l[i], sine[i]) << i;
        for (size_t i = p + 1200; i < p + 2400; ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
      }
    } else {
      EXPECT_EQ(out.l[0], 0.0f);                            // the triangle's foot
      EXPECT_NEAR(out.l[1212] / sine[1212], 1.0, 0.02);     // near its top
      EXPECT_NEAR(out.l[600 + 12] / sine[612], 0.51, 0.02); // half way up
    }
  }
}

TEST(AudioEffects, ParamEqGainAtEightKilohertz) {
  struct Case {
    float v;
    double db;
  };
  for (const Case& c : {Case{0.0f, -15}, Case{0.5f, 0}, Case{1.0f, 15}}) {
    SCOPED_TRACE(c.v);
    const float gain = c.v * 30.0f - 15.0f;
    for (double hz : {8000.0, 500.0}) {
      const std::vector<float> in = testsupport::Sine(hz, kRate, 24000, 0.1f);
      const Stereo out = Process(Fx::ParamEq, gain, in);
      const double measured = Db(Rms(out.l, 4800) / Rms(in, 4800));
      EXPECT_NEAR(measured, hz == 8000.0 ? c.db : 0.0, 0.5) << hz;
    }
  }
}

TEST(AudioEffects, CompressorReducesAboveTwentyDecibelsBelowFull) {
  const std::vector<float> in = testsupport::Sine(1000, kRate, 96000, 0.5f);  // -6 dBFS
  const float ratio3 = 2.0f / 99.0f * 99.0f + 1.0f;
  const Stereo squeezed = Process(Fx::Compressor, ratio3, in);
  EXPECT_NEAR(Db(Peak(squeezed.l, 72000)), -15.3, 1.0);
  const Stereo untouched = Process(Fx::Compressor, 1.0f, in);
  EXPECT_NEAR(Db(Peak(untouched.l, 72000)), Db(0.5), 0.05);
}

TEST(AudioEffects, DistortionEdgeAddsHarmonics) {
  const std::vector<float> in = testsupport::Sine(800, kRate, 48000, 0.5f);
  const Stereo clean = Process(Fx::Distortion, 0.0f, in);
  const Stereo dirty = Process(Fx::Distortion, 100.0f, in);
  const double third_clean = testsupport::ToneAmplitude(clean.l, 2400, kRate, 9600, 48000);
  const double third_dirty = testsupport::ToneAmplitude(dirty.l, 2400, kRate, 9600, 48000);
  EXPECT_GE(Db(third_dirty) - Db(third_clean + 1e-12), 20.0);
  // Fully wet and 18 dB down: at edge 0 the fundamental is the input through
  // the band-pass (-9.1 dB at 800 Hz for Q 1 at 2400 Hz) and the gain.
  EXPECT_NEAR(Db(testsupport::ToneAmplitude(clean.l, 800, kRate, 9600, 48000) / 0.5), -18 - 9.1, 1.0);
}

TEST(AudioEffects, ChorusAndFlangerShowTheDryImpulseAndOneWetCopy) {
  struct Case {
    const char* name;
    Fx fx;
    double wet_ms_lo, wet_ms_hi;
  };
  const Case cases[] = {{"chorus", Fx::Chorus, 15.0, 18.5}, {"flanger", Fx::Flanger, 1.8, 2.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stereo out = Process(c.fx, 0.5f * 198.0f - 99.0f, testsupport::Impulse(4800, 0, 1.0f));  // feedback 0
    for (const auto* ch : {&out.l, &out.r}) {
      EXPECT_FLOAT_EQ((*ch)[0], 0.5f);
      size_t at = 1;
      for (size_t i = 1; i < ch->size(); ++i) {
        if (std::fabs((*ch)[i]) > std::fabs((*ch)[at])) at = i;
      }
      const double ms = 1000.0 * static_cast<double>(at) / kRate;
      EXPECT_GE(ms, c.wet_ms_lo);
      EXPECT_LE(ms, c.wet_ms_hi);
      // Interpolation spreads the copy over two frames; together they hold 0.5.
      EXPECT_NEAR((*ch)[at - 1] + (*ch)[at] + (*ch)[at + 1], 0.5, 0.01);
      EXPECT_NEAR(Rms(*ch, 1) * std::sqrt(static_cast<double>(ch->size() - 1)), 0.5, 0.15);
    }
  }
}

TEST(AudioEffects, I3dl2ReflectionsDelayAndDecay) {
  const std::vector<float> impulse = testsupport::Impulse(kRate * 5, 0, 1.0f);
  const Stereo late = Process(Fx::I3dl2Reverb, 1.0f * 0.3f, impulse);
  const std::vector<float> wet_late = Minus(late.l, impulse);
  EXPECT_EQ(Peak(wet_late, 0, kRate * 3 / 10), 0.0);  // nothing before 0.3 s
  EXPECT_GT(Peak(wet_late, kRate * 3 / 10, kRate / 2), 0.001);

  const Stereo early = Process(Fx::I3dl2Reverb, 0.0f, impulse);
  const std::vector<float> wet_early = Minus(early.l, impulse);
  EXPECT_GT(Peak(wet_early, 0, kRate / 100), 0.005);  // within 10 ms
  EXPECT_NEAR(DecayTime(LowBand(wet_early, 250)), 1.49, 1.49 * 0.25);
}

TEST(AudioEffects, WavesReverbInGainAndDarkDecay) {
  const std::vector<float> noise = testsupport::Channel(testsupport::WhiteNoise(kRate * 2, 1.0f, 7), 0);
  const Stereo quiet = Process(Fx::WavesReverb, 0.0f * 96.0f - 96.0f, noise);
  EXPECT_LT(Db(Peak(quiet.l)), -90.0);

  const Stereo full = Process(Fx::WavesReverb, 1.0f * 96.0f - 96.0f, testsupport::Impulse(kRate * 3, 0, 1.0f));
  EXPECT_NEAR(DecayTime(LowBand(full.l, 250)), 1.0, 0.25);
  // The highs die first: their share of the energy falls from the first
  // tenth of a second to the fifth.
  const size_t a0 = kRate / 20, a1 = kRate * 3 / 20, b0 = kRate * 9 / 20, b1 = kRate * 11 / 20;
  const double early = BandEnergy(full.l, 4000, true, a0, a1) / BandEnergy(full.l, 500, false, a0, a1);
  const double later = BandEnergy(full.l, 4000, true, b0, b1) / BandEnergy(full.l, 500, false, b0, b1);
  EXPECT_LT(10 * std::log10(later / early), -10.0);
}

TEST(AudioEffects, EveryEffectAtBothEndsStaysBoundedOnLoudNoise) {
  const std::vector<float> noise = testsupport::Channel(testsupport::WhiteNoise(kRate * 10, 1.0f, 99), 0);
  const Fx all[] = {Fx::Chorus, Fx::Compressor, Fx::Distortion, Fx::Echo, Fx::I3dl2Reverb,
                    Fx::Flanger, Fx::Gargle, Fx::ParamEq, Fx::WavesReverb};
  for (Fx fx : all) {
    const plat::EffectParamRange r = plat::EffectParamRangeOf(fx);
    for (float v : {r.lo, r.hi}) {
      SCOPED_TRACE(testing::Message() << "effect " << static_cast<int>(fx) << " at " << v);
      const Stereo out = Process(fx, v, noise);
      bool finite = true;
      for (size_t i = 0; i < out.l.size(); ++i) finite = finite && std::isfinite(out.l[i]) && std::isfinite(out.r[i]);
      EXPECT_TRUE(finite);
      // ParamEq at +15 dB boosts by more than 12 dB by its nature (an 8 kHz sine
      // at full scale comes out at +15 dBFS): its own gain is its bound.
      const double bound = fx == Fx::ParamEq && v > 0 ? 15.0 : 12.0;
      const double peak = Db(std::max(Peak(out.l), Peak(out.r)));
      EXPECT_LT(peak, bound);
    }
  }
}

}  // namespace
