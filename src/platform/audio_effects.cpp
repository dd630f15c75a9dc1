/*
 * Shapes stereo float samples in place with one of nine audio effects, each steered by a single
 * number. BusEffect owns one instance of every effect, readies them all at construction and sends
 * Select, SetParam and Process to the chosen one. The effects are built from shared delay lines,
 * second-order filters and a comb reverb, all of which keep state from one block to the next. An
 * effect must therefore be initialised with the sample rate before it processes, and Select clears
 * its old state before applying the default parameter.
 */
#include "platform/audio_effects.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps a feedback loop bounded: linear up to 1, then bending smoothly toward
// 2, so a loop near 100 % feedback fed with loud input cannot grow without end.
inline float FeedbackLimit(float v) {
  const float a = std::fabs(v);
  if (a <= 1.0f) return v;
  // Meets the straight part at 1 with the same slope, so there is no kink: 2.0 becomes 1 +
  // tanh(1), about 1.76.
  const float s = 1.0f + std::tanh(a - 1.0f);
  return v < 0 ? -s : s;
}

inline float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// Rounds to the nearest sample: 0.5 s at 44100 Hz is 22050.
size_t Samples(int rate, double seconds) { return static_cast<size_t>(std::lround(rate * seconds)); }

}  // namespace

// Each entry is lowest, highest and default value. Select applies the default and
// EffectParamAccepted uses the limits.
EffectParamRange EffectParamRangeOf(Fx fx) {
  switch (fx) {
    case Fx::Chorus: return {-99.0f, 99.0f, 25.0f};       // feedback %
    case Fx::Compressor: return {1.0f, 100.0f, 3.0f};     // ratio
    case Fx::Distortion: return {0.0f, 100.0f, 15.0f};    // edge %
    case Fx::Echo: return {0.0f, 100.0f, 50.0f};          // feedback %
    case Fx::I3dl2Reverb: return {0.0f, 0.3f, 0.007f};    // reflections delay, s
    case Fx::Flanger: return {-99.0f, 99.0f, -50.0f};     // feedback %
    case Fx::Gargle: return {0.0f, 1.0f, 0.0f};           // wave shape: 0 triangle, 1 square
    case Fx::ParamEq: return {-15.0f, 15.0f, 0.0f};       // gain, dB
    case Fx::WavesReverb: return {-96.0f, 0.0f, 0.0f};    // in-gain, dB
    case Fx::None: break;
  }
  return {0.0f, 0.0f, 0.0f};
}

bool EffectParamAccepted(Fx fx, float v) {
  // None is refused by name, because its range of 0 to 0 would otherwise accept a 0.
  if (fx == Fx::None || static_cast<uint8_t>(fx) > static_cast<uint8_t>(Fx::WavesReverb)) return false;
  const EffectParamRange r = EffectParamRangeOf(fx);
  // Written as a negated "inside" test so that NaN, which fails every comparison, is refused.
  if (!(r.lo <= v && v <= r.hi)) return false;
  return true;
}

namespace fx {

// ---- building blocks -------------------------------------------------------

void Delay::Init(size_t max_delay) {
  // The size is a power of two so that size - 1 can serve as the wrapping mask. The 2 extra
  // samples leave room for the neighbour that ReadFrac reads at the longest delay: 1764 needs 1766
  // and gets 2048.
  size_t size = 1;
  while (size < max_delay + 2) size <<= 1;
  buf_.assign(size, 0.0f);
  mask_ = size - 1;
  head_ = 0;
}

void Delay::Clear() {
  std::fill(buf_.begin(), buf_.end(), 0.0f);
  head_ = 0;
}

// Blends two neighbouring samples, so a delay of 10.25 is 0.75 of sample 10 plus 0.25 of sample
// 11. Delays under one sample are raised to 1; the upper end is not checked, so callers must stay
// within the length given to Init.
float Delay::ReadFrac(float d) const {
  if (d < 1.0f) d = 1.0f;
  const size_t i = static_cast<size_t>(d);
  const float f = d - static_cast<float>(i);
  const float a = Read(i);
  const float b = Read(i + 1);
  return a + f * (b - a);
}

// Coefficients are divided by a0, so the filter needs no division per sample. Gain at 0 Hz comes
// out as exactly 1 in theory. Like the other two designs, it sets coefficients only and leaves the
// filter's memory alone.
void Biquad::LowPass(double rate, double hz, double q) {
  const double w0 = 2 * kPi * hz / rate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double a0 = 1 + alpha;
  b0 = static_cast<float>((1 - c) / 2 / a0);
  b1 = static_cast<float>((1 - c) / a0);
  b2 = b0;
  a1 = static_cast<float>(-2 * c / a0);
  a2 = static_cast<float>((1 - alpha) / a0);
}

// Gain is 1 at the centre and 0 at 0 Hz, since b0 and b2 cancel.
void Biquad::BandPass(double rate, double hz, double q) {
  const double w0 = 2 * kPi * hz / rate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double a0 = 1 + alpha;
  b0 = static_cast<float>(alpha / a0);
  b1 = 0;
  b2 = static_cast<float>(-alpha / a0);
  a1 = static_cast<float>(-2 * c / a0);
  a2 = static_cast<float>((1 - alpha) / a0);
}

// a is the square root of the linear gain; it is used once above and once below the fraction,
// which gives the full gain at the centre. At 0 dB a is 1, both halves are equal and the signal
// passes unchanged. hz must lie strictly between 0 and half the rate, because the width is divided
// by sin(w0).
void Biquad::Peaking(double rate, double hz, double octaves, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w0 = 2 * kPi * hz / rate;
  const double s = std::sin(w0);
  const double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
  const double c = std::cos(w0);
  const double a0 = 1 + alpha / a;
  b0 = static_cast<float>((1 + alpha * a) / a0);
  b1 = static_cast<float>(-2 * c / a0);
  b2 = static_cast<float>((1 - alpha * a) / a0);
  a1 = b1;
  a2 = static_cast<float>((1 - alpha / a) / a0);
}

// ---- reverb core -----------------------------------------------------------

namespace {
// Comb and all-pass lengths at 44.1 kHz (mutually prime), scaled to the rate;
// the right channel's are a little longer so the two sides decorrelate.
constexpr int kCombLen[4] = {1116, 1188, 1277, 1356};
constexpr int kAllpassLen[2] = {556, 441};
constexpr int kStereoSpread = 23;
constexpr float kAllpassGain = 0.5f;
constexpr float kCombInput = 0.15f;  // keeps the sum of four combs near the input's level
// Upper bound for the loop filter's coefficient; nearer to 1 the comb would lose almost all its
// treble in one pass.
constexpr float kMaxLoopDamping = 0.7f;
}  // namespace

void CombReverb::Init(int rate) {
  rate_ = rate;
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < 4; ++i) {
      Comb& c = comb_[ch][i];
      // Lengths keep their duration at other rates: 1116 samples at 44.1 kHz become 1215 at 48
      // kHz.
      c.len = Samples(rate, (kCombLen[i] + ch * kStereoSpread) / 44100.0);
      c.line.Init(c.len);
    }
    for (int i = 0; i < 2; ++i) {
      Allpass& a = ap_[ch][i];
      a.len = Samples(rate, (kAllpassLen[i] + ch * kStereoSpread) / 44100.0);
      a.line.Init(a.len);
    }
  }
  SetDecay(1.0f, 0.5f, 5000.0f);
}

// Gives each comb the gain that makes its echoes fall by 60 dB in rt60 seconds, whatever its
// length. A 1116-sample comb at 44.1 kHz lasts 0.0253 s, so an rt60 of 1 s needs about 0.84 per
// pass. hf_ratio shortens that time at hf_ref_hz, which a low-pass in the loop brings about.
void CombReverb::SetDecay(float rt60, float hf_ratio, float hf_ref_hz) {
  const double w = 2 * kPi * std::min<double>(hf_ref_hz, rate_ * 0.45) / rate_;
  for (auto& side : comb_) {
    for (Comb& c : side) {
      const double seconds = static_cast<double>(c.len) / rate_;
      const double g = std::pow(10.0, -3.0 * seconds / rt60);
      const double g_hf = std::pow(10.0, -3.0 * seconds / (rt60 * hf_ratio));
      const double q = g_hf / g;  // wanted loop-filter gain at the reference
      double b = 0;
      // With hf_ratio at 1 or more the treble need not fade faster, so b stays 0; this also keeps
      // the division by q2 - 1 away from zero.
      if (q < 1.0) {
        // |(1 - b) / (1 - b e^-jw)| = q, solved for the root in (0, 1).
        const double q2 = q * q;
        const double big_b = (1 - q2 * std::cos(w)) / (q2 - 1);
        // The two roots multiply to 1, so the smaller is the stable one. The max keeps rounding
        // from putting a negative number under the root.
        b = -big_b - std::sqrt(std::max(0.0, big_b * big_b - 1));
      }
      c.g = static_cast<float>(g);
      c.b = static_cast<float>(std::clamp(b, 0.0, static_cast<double>(kMaxLoopDamping)));
    }
  }
}

void CombReverb::Clear() {
  for (auto& side : comb_) {
    for (Comb& c : side) {
      c.line.Clear();
      c.filt = 0;
    }
  }
  for (auto& side : ap_) {
    for (Allpass& a : side) a.line.Clear();
  }
}

// Four combs run side by side, and their sum passes through two all-passes in turn. Each input
// sample is read before its output is written, so input and output may be the same buffers, as
// WavesReverb has them.
void CombReverb::Process(const float* in_l, const float* in_r, float* out_l, float* out_r, size_t n) {
  const float* in[2] = {in_l, in_r};
  float* out[2] = {out_l, out_r};
  for (int ch = 0; ch < 2; ++ch) {
    Comb* combs = comb_[ch];
    Allpass* aps = ap_[ch];
    for (size_t i = 0; i < n; ++i) {
      const float x = in[ch][i] * kCombInput;
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        Comb& c = combs[k];
        const float y = c.line.Read(c.len);
        // One-pole low-pass inside the loop: treble is damped again on every pass. The output
        // takes y from before this filter.
        c.filt = y * (1.0f - c.b) + c.filt * c.b;
        c.line.Push(x + c.g * c.filt);
        sum += y;
      }
      for (int k = 0; k < 2; ++k) {
        Allpass& a = aps[k];
        const float d = a.line.Read(a.len);
        // The all-pass thickens the echoes without favouring any frequency; that holds only while
        // both lines use the same gain with opposite signs.
        const float v = sum + kAllpassGain * d;
        a.line.Push(v);
        sum = d - kAllpassGain * v;
      }
      out[ch][i] = sum;
    }
  }
}

// ---- the nine effects ------------------------------------------------------

void Chorus::Init(int rate) {
  rate_ = rate;
  // 40 ms is ample, as the sweep in Process peaks at 17.6 ms.
  for (Delay& d : line_) d.Init(Samples(rate, 0.040));
  step_ = 2 * kPi * 1.1 / rate;
  Clear();
}

void Chorus::Clear() {
  for (Delay& d : line_) d.Clear();
  phase_ = 0;
}

// The delay swings 10 % around 16 ms, from 14.4 to 17.6 ms, at 1.1 Hz. The right side runs a
// quarter cycle ahead of the left, which widens the sound.
void Chorus::Process(float* l, float* r, size_t n) {
  const float base = 0.016f * static_cast<float>(rate_);
  float* ch[2] = {l, r};
  for (size_t i = 0; i < n; ++i) {
    const float lfo[2] = {static_cast<float>(std::sin(phase_)), static_cast<float>(std::sin(phase_ + kPi / 2))};
    for (int c = 0; c < 2; ++c) {
      const float x = ch[c][i];
      const float wet = line_[c].ReadFrac(base * (1.0f + 0.10f * lfo[c]));
      line_[c].Push(FeedbackLimit(x + feedback_ * wet));
      ch[c][i] = 0.5f * x + 0.5f * wet;
    }
    phase_ += step_;
    // Keeps the phase small so that adding the tiny step does not lose precision over a long run.
    if (phase_ >= 2 * kPi) phase_ -= 2 * kPi;
  }
}

void Compressor::Init(int rate) {
  pre_len_ = std::max<size_t>(1, Samples(rate, 0.004));
  for (Delay& d : pre_) d.Init(pre_len_);
  // Per-sample smoothing factors: the envelope closes about 63 % of a gap in 10 ms when rising and
  // in 200 ms when falling.
  attack_ = static_cast<float>(std::exp(-1.0 / (rate * 0.010)));
  release_ = static_cast<float>(std::exp(-1.0 / (rate * 0.200)));
  Clear();
}

void Compressor::Clear() {
  for (Delay& d : pre_) d.Clear();
  env_ = 0;
}

// The louder side sets one gain for both, so the stereo image does not shift. At ratio 3 an
// envelope of 1.0 is 20 dB over the threshold and is turned down by 13.3 dB, a gain of about 0.22.
// At the threshold itself the reduction is 0 dB, so the gain does not jump there.
void Compressor::Process(float* l, float* r, size_t n) {
  const float slope = 1.0f - 1.0f / ratio_;
  for (size_t i = 0; i < n; ++i) {
    const float level = std::max(std::fabs(l[i]), std::fabs(r[i]));
    const float coef = level > env_ ? attack_ : release_;
    env_ = coef * env_ + (1.0f - coef) * level;
    float gain = 1.0f;
    if (env_ > 0.1f) {  // above the -20 dB threshold
      const float over = 20.0f * std::log10(env_) + 20.0f;
      gain = DbToGain(-over * slope);
    }
    // The gain follows the undelayed input but is applied to sound 4 ms older, so it is already
    // falling when a peak comes out.
    const float dl = pre_[0].Read(pre_len_);
    const float dr = pre_[1].Read(pre_len_);
    pre_[0].Push(l[i]);
    pre_[1].Push(r[i]);
    l[i] = dl * gain;
    r[i] = dr * gain;
  }
}

void Distortion::Init(int rate) {
  // Stays below half the rate on slow devices: 16000 Hz gives 7200 instead of 8000.
  const double pre_hz = std::min(8000.0, rate * 0.45);
  for (Biquad& b : pre_) b.LowPass(rate, pre_hz, 0.70710678);
  for (Biquad& b : post_) b.BandPass(rate, 2400.0, 1.0);
  Clear();
}

void Distortion::Clear() {
  for (Biquad& b : pre_) b.Clear();
  for (Biquad& b : post_) b.Clear();
}

void Distortion::SetEdge(float percent) {
  // The cap at 0.99 avoids a division by zero at 100 %, where k_ becomes 198; 15 % gives about
  // 0.35.
  const float e = std::min(percent / 100.0f, 0.99f);
  k_ = 2.0f * e / (1.0f - e);
}

void Distortion::Process(float* l, float* r, size_t n) {
  constexpr float kGain = 0.12589254f;  // -18 dB
  float* ch[2] = {l, r};
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < n; ++i) {
      const float x = pre_[c].Run(ch[c][i]);
      // Full scale stays at full scale while quiet input is raised by up to 1 + k_, so a larger k_
      // flattens the wave more.
      const float y = (1.0f + k_) * x / (1.0f + k_ * std::fabs(x));
      ch[c][i] = post_[c].Run(y) * kGain;
    }
  }
}

void Echo::Init(int rate) {
  len_ = std::max<size_t>(1, Samples(rate, 0.5));
  for (Delay& d : line_) d.Init(len_);
  Clear();
}

void Echo::Clear() {
  for (Delay& d : line_) d.Clear();
}

// Equal parts of the input and the sound of half a second ago. The line is read before the push,
// so the delay is exactly len_ samples, and what is pushed back carries the repeats.
void Echo::Process(float* l, float* r, size_t n) {
  float* ch[2] = {l, r};
  for (int c = 0; c < 2; ++c) {
    Delay& line = line_[c];
    for (size_t i = 0; i < n; ++i) {
      const float x = ch[c][i];
      const float delayed = line.Read(len_);
      line.Push(FeedbackLimit(x + feedback_ * delayed));
      ch[c][i] = 0.5f * x + 0.5f * delayed;
    }
  }
}

namespace {
// Early reflections: offsets after the reflections delay (ms, both under
// 10 ms) and relative gains, normalised to unit energy at set-up.
constexpr float kTapMs[2][5] = {{0.0f, 1.9f, 3.7f, 5.9f, 8.3f}, {0.7f, 2.6f, 4.6f, 6.8f, 9.1f}};
constexpr float kTapRel[5] = {1.0f, 0.85f, 0.7f, 0.55f, 0.4f};
constexpr size_t kScratch = 256;
}  // namespace

void I3dl2Reverb::Init(int rate) {
  rate_ = rate;
  // Covers the largest accepted reflections delay, 0.3 s, the 11 ms offset of the late part and 10
  // ms to spare. Raising that limit in EffectParamRangeOf means raising this too.
  for (Delay& d : pre_) d.Init(Samples(rate, 0.3 + 0.011 + 0.010));
  verb_.Init(rate);
  verb_.SetDecay(1.49f, 0.83f, 5000.0f);
  float energy = 0;
  for (float g : kTapRel) energy += g * g;
  // Levels are in 1/100 dB, so 2000 is a factor of ten: -3602 gives about 0.0158. Dividing by the
  // root of the energy below makes the five taps together carry that level.
  const float reflections = std::pow(10.0f, (-1000.0f - 2602.0f) / 2000.0f);
  for (int i = 0; i < kTaps; ++i) tap_gain_[i] = reflections * kTapRel[i] / std::sqrt(energy);
  shelf_a_ = static_cast<float>(1.0 - std::exp(-2 * kPi * 5000.0 / rate));
  for (int c = 0; c < 2; ++c) {
    late_in_[c].assign(kScratch, 0.0f);
    late_out_[c].assign(kScratch, 0.0f);
  }
  SetReflectionsDelay(0.007f);
  Clear();
}

void I3dl2Reverb::Clear() {
  for (Delay& d : pre_) d.Clear();
  verb_.Clear();
  shelf_lp_[0] = shelf_lp_[1] = 0;
}

// Moves the early taps and the late reverb's start together. At 0.007 s and 44.1 kHz the first
// left tap is 309 samples and the late part 794. Needs rate_ to be set.
void I3dl2Reverb::SetReflectionsDelay(float seconds) {
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kTaps; ++i) tap_[c][i] = Samples(rate_, seconds + kTapMs[c][i] / 1000.0);
  }
  late_ = Samples(rate_, seconds + 0.011);
}

void I3dl2Reverb::Process(float* l, float* r, size_t n) {
  constexpr float kLate = 0.39810717f;   // room -1000 mB + reverb +200 mB
  constexpr float kShelf = 0.89125094f;  // room HF -100 mB
  float* ch[2] = {l, r};
  for (size_t done = 0; done < n;) {
    // Work is cut to the size of the scratch buffers: 600 samples go as 256, 256 and 88.
    const size_t m = std::min(kScratch, n - done);
    float early[2][kScratch];
    for (int c = 0; c < 2; ++c) {
      Delay& line = pre_[c];
      for (size_t i = 0; i < m; ++i) {
        line.Push(ch[c][done + i]);
        float e = 0;
        // The new sample was pushed just before, so 1 is added; a tap of 0 then reads that very
        // sample.
        for (int t = 0; t < kTaps; ++t) e += tap_gain_[t] * line.Read(tap_[c][t] + 1);
        early[c][i] = e;
        late_in_[c][i] = line.Read(late_ + 1);
      }
    }
    verb_.Process(late_in_[0].data(), late_in_[1].data(), late_out_[0].data(), late_out_[1].data(), m);
    for (int c = 0; c < 2; ++c) {
      float lp = shelf_lp_[c];
      for (size_t i = 0; i < m; ++i) {
        const float wet = early[c][i] + kLate * late_out_[c][i];
        lp += shelf_a_ * (wet - lp);
        // The low part passes in full and the rest at 0.89, a gentle treble cut. The result is
        // added to the dry signal, where the other effects replace it.
        ch[c][done + i] += lp + kShelf * (wet - lp);
      }
      shelf_lp_[c] = lp;
    }
    done += m;
  }
}

void Flanger::Init(int rate) {
  rate_ = rate;
  for (Delay& d : line_) d.Init(Samples(rate, 0.008));
  step_ = 2 * kPi * 0.25 / rate;
  Clear();
}

void Flanger::Clear() {
  for (Delay& d : line_) d.Clear();
  phase_ = 0;
}

// Both sides share one delay that sweeps from 0 to 4 ms and back every 4 seconds. At the bottom
// ReadFrac holds it at one sample, since the line has not yet been given the current one.
void Flanger::Process(float* l, float* r, size_t n) {
  const float base = 0.002f * static_cast<float>(rate_);
  for (size_t i = 0; i < n; ++i) {
    const float delay = base * (1.0f + static_cast<float>(std::sin(phase_)));
    const float wl = line_[0].ReadFrac(delay);
    const float wr = line_[1].ReadFrac(delay);
    line_[0].Push(FeedbackLimit(l[i] + feedback_ * wl));
    line_[1].Push(FeedbackLimit(r[i] + feedback_ * wr));
    l[i] = 0.5f * l[i] + 0.5f * wl;
    r[i] = 0.5f * r[i] + 0.5f * wr;
    phase_ += step_;
    if (phase_ >= 2 * kPi) phase_ -= 2 * kPi;
  }
}

void Gargle::Init(int rate) {
  // One cycle lasts 1/20 s, 2205 samples at 44.1 kHz. The minimum of 2 keeps the division in
  // Process valid and leaves an on and an off half.
  period_ = static_cast<uint32_t>(std::max(2L, std::lround(rate / 20.0)));
  Clear();
}

// Multiplies the volume by a 20 Hz shape. The square is on for the first half and silent for the
// second; the triangle climbs from 0 to full at mid-cycle and back.
void Gargle::Process(float* l, float* r, size_t n) {
  const float inv = 1.0f / static_cast<float>(period_);
  for (size_t i = 0; i < n; ++i) {
    float m;
    if (square_) {
      m = 2 * count_ < period_ ? 1.0f : 0.0f;
    } else {
      m = 1.0f - std::fabs(2.0f * static_cast<float>(count_) * inv - 1.0f);
    }
    l[i] *= m;
    r[i] *= m;
    if (++count_ == period_) count_ = 0;
  }
}

void ParamEq::Init(int rate) {
  rate_ = rate;
  // Must follow the line above, because the filter design uses rate_.
  SetGain(0.0f);
  Clear();
}

void ParamEq::Clear() {
  for (Biquad& b : eq_) b.Clear();
}

void ParamEq::SetGain(float db) {
  // Kept under half the rate, as Peaking requires: at 22050 Hz the centre is 7350.
  const double centre = std::min(8000.0, rate_ / 3.0);
  for (Biquad& b : eq_) {
    // The filter's memory is carried over, so a gain change during playback does not restart the
    // sound from silence.
    const float z1 = b.z1, z2 = b.z2;
    b.Peaking(rate_, centre, 1.0, db);
    b.z1 = z1;
    b.z2 = z2;
  }
}

void ParamEq::Process(float* l, float* r, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    l[i] = eq_[0].Run(l[i]);
    r[i] = eq_[1].Run(r[i]);
  }
}

void WavesReverb::Init(int rate) {
  verb_.Init(rate);
  // So small a treble ratio drives every comb's damping to the cap of 0.7, the darkest this reverb
  // gets.
  verb_.SetDecay(1.0f, 0.001f, 5000.0f);
  SetInGain(0.0f);
  Clear();
}

void WavesReverb::SetInGain(float db) { in_gain_ = DbToGain(db); }

void WavesReverb::Process(float* l, float* r, size_t n) {
  // Mix 0 dB is fully wet: w = 1, dry = sqrt(1 - w^2) = 0.
  for (size_t i = 0; i < n; ++i) {
    l[i] *= in_gain_;
    r[i] *= in_gain_;
  }
  verb_.Process(l, r, l, r, n);
}

}  // namespace fx

// ---- bus 3's slot ----------------------------------------------------------

BusEffect::BusEffect(int rate) {
  chorus_.Init(rate);
  compressor_.Init(rate);
  distortion_.Init(rate);
  echo_.Init(rate);
  i3dl2_.Init(rate);
  flanger_.Init(rate);
  gargle_.Init(rate);
  param_eq_.Init(rate);
  waves_.Init(rate);
}

// A number past the last effect selects None. Clearing comes first so no tail from an earlier use
// is heard, then the default replaces whatever parameter was left.
void BusEffect::Select(Fx fx) {
  fx_ = static_cast<uint8_t>(fx) <= static_cast<uint8_t>(Fx::WavesReverb) ? fx : Fx::None;
  switch (fx_) {
    case Fx::Chorus: chorus_.Clear(); break;
    case Fx::Compressor: compressor_.Clear(); break;
    case Fx::Distortion: distortion_.Clear(); break;
    case Fx::Echo: echo_.Clear(); break;
    case Fx::I3dl2Reverb: i3dl2_.Clear(); break;
    case Fx::Flanger: flanger_.Clear(); break;
    case Fx::Gargle: gargle_.Clear(); break;
    case Fx::ParamEq: param_eq_.Clear(); break;
    case Fx::WavesReverb: waves_.Clear(); break;
    case Fx::None: break;
  }
  Apply(EffectParamRangeOf(fx_).def);
}

// A refused value changes nothing: the old parameter stays in force. With no effect selected every
// value is refused.
Status BusEffect::SetParam(float value) {
  if (!EffectParamAccepted(fx_, value)) return Status::InvalidCall;
  Apply(value);
  return Status::Ok;
}

// Does no range check, so values must come from SetParam or the defaults. param_ keeps the number
// as given even where the effect reduces it: 0.6 for Gargle is stored as 0.6 but simply means
// square.
void BusEffect::Apply(float value) {
  param_ = value;
  switch (fx_) {
    case Fx::Chorus: chorus_.SetFeedback(value); break;
    case Fx::Compressor: compressor_.SetRatio(value); break;
    case Fx::Distortion: distortion_.SetEdge(value); break;
    case Fx::Echo: echo_.SetFeedback(value); break;
    case Fx::I3dl2Reverb: i3dl2_.SetReflectionsDelay(value); break;
    case Fx::Flanger: flanger_.SetFeedback(value); break;
    case Fx::Gargle: gargle_.SetSquare(value >= 0.5f); break;
    case Fx::ParamEq: param_eq_.SetGain(value); break;
    case Fx::WavesReverb: waves_.SetInGain(value); break;
    case Fx::None: break;
  }
}

// With None selected the samples are left untouched.
void BusEffect::Process(float* l, float* r, size_t n) {
  switch (fx_) {
    case Fx::Chorus: chorus_.Process(l, r, n); break;
    case Fx::Compressor: compressor_.Process(l, r, n); break;
    case Fx::Distortion: distortion_.Process(l, r, n); break;
    case Fx::Echo: echo_.Process(l, r, n); break;
    case Fx::I3dl2Reverb: i3dl2_.Process(l, r, n); break;
    case Fx::Flanger: flanger_.Process(l, r, n); break;
    case Fx::Gargle: gargle_.Process(l, r, n); break;
    case Fx::ParamEq: param_eq_.Process(l, r, n); break;
    case Fx::WavesReverb: waves_.Process(l, r, n); break;
    case Fx::None: break;
  }
}

}  // namespace plat
