#pragma once
// The nine effects bus 3 can carry, as stereo float DSP, and the reverb the
// mixer shares between buses 1 and 4. Each effect keeps its defaults but one
// game parameter. Every buffer is allocated when the effect is built; nothing
// processes allocates, locks or touches a file, so all of it may run on the
// audio thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/status.h"

namespace plat {

// The game parameter of an effect: its range (both ends included) and the
// effect's default. Fx::None has none ({0, 0, 0}).
struct EffectParamRange {
  float lo;
  float hi;
  float def;
};
EffectParamRange EffectParamRangeOf(Fx fx);

// The check is written !(lo <= v && v <= hi) against float limits: NaN and
// the infinities are refused, and v = 1 of the game's formulas (computed in
// float) reaches each maximum.
bool EffectParamAccepted(Fx fx, float v);

namespace fx {

// A delay line of one channel. Read(d), d >= 1, is the sample pushed d pushes
// before the next push.
class Delay {
 public:
  void Init(size_t max_delay);  // allocates
  void Clear();
  void Push(float v) {
    buf_[head_] = v;
    head_ = (head_ + 1) & mask_;
  }
  float Read(size_t d) const { return buf_[(head_ - d) & mask_]; }
  float ReadFrac(float d) const;  // linear interpolation, d >= 1

 private:
  std::vector<float> buf_;
  size_t mask_ = 0;
  size_t head_ = 0;
};

// A second-order section (transposed direct form II), one per channel.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1 = 0, z2 = 0;
  float Run(float x) {
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void Clear() { z1 = z2 = 0; }
  // The usual cookbook forms; q is the quality factor.
  void LowPass(double rate, double hz, double q);
  void BandPass(double rate, double hz, double q);  // 0 dB at the centre
  void Peaking(double rate, double hz, double octaves, double gain_db);
};

// Four parallel combs, each with a one-pole low-pass in its loop, then two
// all-passes, per channel. The low frequencies decay 60 dB in rt60; the
// loop filter makes the decay at hf_ref_hz rt60 * hf_ratio (as far as one
// pole can: a very small ratio gives the darkest loop, not an exact time).
class CombReverb {
 public:
  void Init(int rate);
  void SetDecay(float rt60, float hf_ratio, float hf_ref_hz);
  void Clear();
  // Writes the wet signal (out may alias in).
  void Process(const float* in_l, const float* in_r, float* out_l, float* out_r, size_t n);

 private:
  struct Comb {
    Delay line;
    size_t len = 1;
    float g = 0, b = 0, filt = 0;
  };
  struct Allpass {
    Delay line;
    size_t len = 1;
  };
  int rate_ = 48000;
  Comb comb_[2][4];
  Allpass ap_[2][2];
};

class Chorus {  // wet/dry 50 %, depth 10 %, sine 1.1 Hz, delay 16 ms, right channel +90 degrees
 public:
  void Init(int rate);
  void Clear();
  void SetFeedback(float percent) { feedback_ = percent / 100.0f; }
  void Process(float* l, float* r, size_t n);

 private:
  int rate_ = 48000;
  Delay line_[2];
  double phase_ = 0, step_ = 0;
  float feedback_ = 0.25f;
};

class Compressor {  // gain 0 dB, attack 10 ms, release 200 ms, threshold -20 dB, predelay 4 ms
 public:
  void Init(int rate);
  void Clear();
  void SetRatio(float ratio) { ratio_ = ratio; }
  void Process(float* l, float* r, size_t n);

 private:
  Delay pre_[2];
  size_t pre_len_ = 1;
  float attack_ = 0, release_ = 0, env_ = 0, ratio_ = 3;
};

class Distortion {  // gain -18 dB, post-EQ 2400 Hz / 2400 Hz wide, pre-low-pass 8000 Hz
 public:
  void Init(int rate);
  void Clear();
  void SetEdge(float percent);
  void Process(float* l, float* r, size_t n);

 private:
  Biquad pre_[2], post_[2];
  float k_ = 0;
};

class Echo {  // wet/dry 50 %, 500 ms on both channels
 public:
  void Init(int rate);
  void Clear();
  void SetFeedback(float percent) { feedback_ = percent / 100.0f; }
  void Process(float* l, float* r, size_t n);

 private:
  Delay line_[2];
  size_t len_ = 1;
  float feedback_ = 0.5f;
};

class I3dl2Reverb {  // the I3DL2 defaults; dry at 0 dB
 public:
  void Init(int rate);
  void Clear();
  void SetReflectionsDelay(float seconds);
  void Process(float* l, float* r, size_t n);

 private:
  static constexpr int kTaps = 5;
  int rate_ = 48000;
  Delay pre_[2];
  size_t tap_[2][kTaps] = {};
  size_t late_ = 1;
  float tap_gain_[kTaps] = {};
  CombReverb verb_;
  float shelf_a_ = 0, shelf_lp_[2] = {};
  std::vector<float> late_in_[2], late_out_[2];  // scratch, sized at Init
};

class Flanger {  // wet/dry 50 %, depth 100 %, sine 0.25 Hz, delay 2 ms, channels in phase
 public:
  void Init(int rate);
  void Clear();
  void SetFeedback(float percent) { feedback_ = percent / 100.0f; }
  void Process(float* l, float* r, size_t n);

 private:
  int rate_ = 48000;
  Delay line_[2];
  double phase_ = 0, step_ = 0;
  float feedback_ = -0.5f;
};

class Gargle {  // 20 Hz, fully wet
 public:
  void Init(int rate);
  void Clear() { count_ = 0; }
  void SetSquare(bool square) { square_ = square; }
  void Process(float* l, float* r, size_t n);

 private:
  uint32_t period_ = 2400, count_ = 0;
  bool square_ = false;
};

class ParamEq {  // centre 8000 Hz (at most rate / 3), one octave
 public:
  void Init(int rate);
  void Clear();
  void SetGain(float db);
  void Process(float* l, float* r, size_t n);

 private:
  int rate_ = 48000;
  Biquad eq_[2];
};

class WavesReverb {  // reverb mix 0 dB (fully wet), 1000 ms, HF time ratio 0.001
 public:
  void Init(int rate);
  void Clear() { verb_.Clear(); }
  void SetInGain(float db);
  void Process(float* l, float* r, size_t n);

 private:
  CombReverb verb_;
  float in_gain_ = 1;
};

}  // namespace fx

// Bus 3's effect slot: one of the nine (or none) with its parameter.
class BusEffect {
 public:
  explicit BusEffect(int rate = 48000);  // allocates every effect's buffers
  // The effect with its defaults; every state cleared (a tail is cut).
  void Select(Fx fx);
  // INVALID_CALL with no effect or a value outside the range; the parameter
  // is kept then.
  Status SetParam(float value);
  Fx Selected() const { return fx_; }
  float Param() const { return param_; }
  void Process(float* l, float* r, size_t n);  // in place; nothing with no effect

 private:
  void Apply(float value);

  Fx fx_ = Fx::None;
  float param_ = 0;
  fx::Chorus chorus_;
  fx::Compressor compressor_;
  fx::Distortion distortion_;
  fx::Echo echo_;
  fx::I3dl2Reverb i3dl2_;
  fx::Flanger flanger_;
  fx::Gargle gargle_;
  fx::ParamEq param_eq_;
  fx::WavesReverb waves_;
};

}  // namespace plat
