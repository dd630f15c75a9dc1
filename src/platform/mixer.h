#pragma once
// The software mixer both backends share: five buses of voices, each bus's
// gain, bus 3's effect, the reverb buses 1 and 4 send into, hard clipping.
// The SDL backend runs it in the device callback; the headless backend
// renders with it offline. The mixer itself is single-threaded: the SDL
// backend hands it commands from the main thread (sdl_audio.cpp).
// Render allocates nothing, reads no file and takes no lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_effects.h"
#include "platform/status.h"

namespace plat {

// A clip's decoded samples: interleaved stereo float at the mixer's rate.
// `data` empty with `frames` > 0 is silence of that length.
struct ClipSamples {
  std::vector<float> data;
  size_t frames = 0;
};

// A MIDI renderer the mixer pulls for a primary voice, on the rendering
// thread. The backend owns it and resets it when the song is replaced.
class MusicSynth {
 public:
  virtual ~MusicSynth() = default;
  virtual void RenderMusic(float* l, float* r, size_t frames) = 0;  // writes both
  virtual bool MusicPlaying() = 0;  // false once the song and its last notes ended
};

class Mixer {
 public:
  static constexpr int kBuses = 5;
  static constexpr int kEffectBus = 3;
  static constexpr size_t kMaxSecondaries = 128;
  static constexpr size_t kFadeSlots = 32;
  static constexpr size_t kBlock = 256;
  static constexpr int32_t kSilentMillibel = -9600;

  explicit Mixer(int rate = 48000);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int Rate() const { return rate_; }
  size_t RampFrames() const { return ramp_; }  // the fade of a stop or replacement (~5 ms)
  // Every voice cut, buses at 0 mB, no effect, the reverb's tail cleared.
  void Reset();

  // 10^(mB / 2000); exactly 0 at -9600 and below.
  static float BusGain(int32_t millibel);
  void SetBusVolume(int bus, int32_t millibel);  // the caller checked bus and range
  int32_t BusVolume(int bus) const { return volume_[bus]; }
  void SetBusEffect(Fx fx) { effect_.Select(fx); }
  Status SetEffectParam(float value) { return effect_.SetParam(value); }
  Fx Effect() const { return effect_.Selected(); }
  float EffectParam() const { return effect_.Param(); }

  // The clip's samples must outlive its voices: ForgetClip before freeing them.
  void PlayPrimary(ClipId id, const ClipSamples* clip, int bus, bool loop);
  void PlayPrimaryMusic(ClipId id, MusicSynth* synth, int bus);
  void PlaySecondary(ClipId id, const ClipSamples* clip, int bus, bool loop);
  void StopClip(ClipId id);    // every voice of the id ramps out
  void ForgetClip(ClipId id);  // every voice of the id, ramping ones included, cut at once
  void StopAll();              // every voice cut at once

  // Interleaved stereo, `frames` frames, written.
  void Render(float* out, size_t frames);

  // The voice model. Ramping-out voices no longer count.
  ClipId Primary() const { return primary_.active ? primary_.id : 0; }
  bool PrimaryIsMusicSynth() const { return primary_.active && primary_.synth != nullptr; }
  int VoicesOn(int bus) const;
  bool IsPlaying(ClipId id) const;
  // Some voice, a ramping one included, still reads these samples.
  bool References(const ClipSamples* clip) const;

 private:
  struct Voice {
    ClipId id = 0;
    const ClipSamples* clip = nullptr;
    MusicSynth* synth = nullptr;
    int bus = 0;
    bool loop = false;
    bool active = false;
    size_t pos = 0;      // next frame
    size_t fade = 0;     // frames left of a ramp-out (fading slots only)
    uint64_t order = 0;  // start order, for choosing the voice to drop
  };

  void RenderBlock(float* out, size_t n);
  void MixVoice(Voice& v, size_t n, bool fading);
  void StartFade(Voice& v);

  int rate_;
  size_t ramp_;
  int32_t volume_[kBuses];
  float gain_[kBuses];
  float send_gain_;
  BusEffect effect_;
  fx::WavesReverb reverb_;  // the shared reverb of buses 1 and 4, fully wet
  Voice primary_;
  Voice secondaries_[kMaxSecondaries];
  Voice fading_[kFadeSlots];
  uint64_t next_order_ = 0;
  float bus_[kBuses][2][kBlock];
  float music_[2][kBlock];
  float send_[2][kBlock];
};

}  // namespace plat
