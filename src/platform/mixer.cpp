/*
 * Turns the started voices into clipped stereo, block by block. The Play calls fill voice slots;
 * StopClip or a replacement moves a copy of a clip voice to a fading slot, where it ramps out
 * while its old slot is reused. RenderBlock adds the voices into bus buffers, applies the bus
 * gains, takes the reverb send, runs effect and reverb, then sums everything. The send comes after
 * the gains but before a MIDI song is added, which keeps the song out of the shared reverb.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VOSTREL_HAVE_MXCSR 1
#endif

namespace plat {
namespace {

// Decaying reverb and filter tails fall into denormal numbers, which cost a
// hundred times more on x86; flush them to zero while rendering.
class DenormalsOff {
 public:
  // The caller's MXCSR is saved here and put back on destruction, so the thread's floating-point
  // mode differs only while Render runs.
  DenormalsOff() {
#ifdef VOSTREL_HAVE_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // FTZ | DAZ
#endif
  }
  ~DenormalsOff() {
#ifdef VOSTREL_HAVE_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  DenormalsOff(const DenormalsOff&) = delete;
  DenormalsOff& operator=(const DenormalsOff&) = delete;

 private:
  unsigned saved_ = 0;
};

constexpr float kReverbSendDb = -10.0f;  // WAV music on bus 1 and the voices of bus 4

}  // namespace

// A rate of 48000 gives a ramp of 240 frames. The floor of 1 keeps MixVoice from dividing by zero
// at rates below 200. At -10 dB, send_gain_ is about 0.316.
Mixer::Mixer(int rate)
    : rate_(rate),
      ramp_(std::max<size_t>(1, static_cast<size_t>(rate) / 200)),
      send_gain_(std::pow(10.0f, kReverbSendDb / 20.0f)),
      effect_(rate) {
  reverb_.Init(rate);
  // Gives volume_ and gain_ their first values, as neither has an initialiser.
  Reset();
}

void Mixer::Reset() {
  StopAll();
  for (int b = 0; b < kBuses; ++b) SetBusVolume(b, 0);
  effect_.Select(Fx::None);
  reverb_.Clear();
  next_order_ = 0;
}

// -2000 mB gives 0.1 and -600 about 0.5; values above 0 give no boost.
float Mixer::BusGain(int32_t millibel) {
  if (millibel <= kSilentMillibel) return 0.0f;
  if (millibel >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, millibel / 2000.0));
}

void Mixer::SetBusVolume(int bus, int32_t millibel) {
  if (bus < 0 || bus >= kBuses) return;
  volume_[bus] = millibel;
  gain_[bus] = BusGain(millibel);
}

// The current primary ends before the arguments are checked, so a null clip or a bad bus still
// stops it. A synth voice is cut without a ramp, because fading slots are mixed from clip samples.
void Mixer::PlayPrimary(ClipId id, const ClipSamples* clip, int bus, bool loop) {
  if (primary_.active) {
    if (primary_.synth == nullptr) StartFade(primary_);
    primary_.active = false;
  }
  if (clip == nullptr || bus < 0 || bus >= kBuses) return;
  primary_ = Voice{id, clip, nullptr, bus, loop, true, 0, 0, next_order_++};
}

void Mixer::PlayPrimaryMusic(ClipId id, MusicSynth* synth, int bus) {
  if (primary_.active) {
    if (primary_.synth == nullptr) StartFade(primary_);
    primary_.active = false;
  }
  if (synth == nullptr || bus < 0 || bus >= kBuses) return;
  primary_ = Voice{id, nullptr, synth, bus, false, true, 0, 0, next_order_++};
}

void Mixer::PlaySecondary(ClipId id, const ClipSamples* clip, int bus, bool loop) {
  if (clip == nullptr || bus < 0 || bus >= kBuses) return;
  Voice* slot = nullptr;
  for (Voice& v : secondaries_) {
    if (!v.active) {
      slot = &v;
      break;
    }
  }
  if (slot == nullptr) {
    // Full: the oldest voice that ends by itself gives way; when every one
    // loops, the oldest of all. Play never fails for want of voices.
    Voice* oldest_once = nullptr;
    Voice* oldest = &secondaries_[0];
    for (Voice& v : secondaries_) {
      if (v.order < oldest->order) oldest = &v;
      if (!v.loop && (oldest_once == nullptr || v.order < oldest_once->order)) oldest_once = &v;
    }
    slot = oldest_once != nullptr ? oldest_once : oldest;
    // Must come before the slot is overwritten, as this copies the old voice out.
    StartFade(*slot);
  }
  *slot = Voice{id, clip, nullptr, bus, loop, true, 0, 0, next_order_++};
}

void Mixer::StartFade(Voice& v) {
  if (!v.active) return;
  // Cleared first, so the voice stops even when it has no clip to ramp. The copy made below
  // inherits the cleared flag and has to be set active again.
  v.active = false;
  if (v.synth != nullptr || v.clip == nullptr) return;
  Voice* slot = nullptr;
  for (Voice& f : fading_) {
    if (!f.active) {
      slot = &f;
      break;
    }
  }
  if (slot == nullptr) {  // every slot busy: the one nearest its end is cut
    slot = &fading_[0];
    for (Voice& f : fading_) {
      if (f.fade < slot->fade) slot = &f;
    }
  }
  *slot = v;
  slot->active = true;
  slot->fade = ramp_;
}

void Mixer::StopClip(ClipId id) {
  if (id == 0) return;
  if (primary_.active && primary_.id == id) StartFade(primary_);
  for (Voice& v : secondaries_) {
    if (v.active && v.id == id) StartFade(v);
  }
}

// Fading copies read the samples too, so they are cut as well. An inactive slot may keep its old
// clip pointer, but rendering and References skip it.
void Mixer::ForgetClip(ClipId id) {
  if (id == 0) return;
  if (primary_.id == id) primary_.active = false;
  for (Voice& v : secondaries_) {
    if (v.id == id) v.active = false;
  }
  for (Voice& v : fading_) {
    if (v.id == id) v.active = false;
  }
}

void Mixer::StopAll() {
  primary_.active = false;
  for (Voice& v : secondaries_) v.active = false;
  for (Voice& v : fading_) v.active = false;
}

int Mixer::VoicesOn(int bus) const {
  int n = (primary_.active && primary_.bus == bus) ? 1 : 0;
  for (const Voice& v : secondaries_) {
    if (v.active && v.bus == bus) ++n;
  }
  return n;
}

bool Mixer::IsPlaying(ClipId id) const {
  if (id == 0) return false;
  if (primary_.active && primary_.id == id) return true;
  for (const Voice& v : secondaries_) {
    if (v.active && v.id == id) return true;
  }
  return false;
}

bool Mixer::References(const ClipSamples* clip) const {
  if (clip == nullptr) return false;
  if (primary_.active && primary_.clip == clip) return true;
  for (const Voice& v : secondaries_) {
    if (v.active && v.clip == clip) return true;
  }
  for (const Voice& v : fading_) {
    if (v.active && v.clip == clip) return true;
  }
  return false;
}

// The block buffers hold kBlock frames, so longer requests are split: 600 frames render as 256,
// 256 and 88.
void Mixer::Render(float* out, size_t frames) {
  DenormalsOff flush;
  while (frames > 0) {
    const size_t n = std::min(frames, kBlock);
    RenderBlock(out, n);
    out += 2 * n;
    frames -= n;
  }
}

// Adds v to its bus in chunks that stop at the end of the clip, block or ramp. A looping clip of
// 100 frames at position 90 fills a block of 256 as 10, 100, 100 and 46, leaving pos at 46 for the
// next block.
void Mixer::MixVoice(Voice& v, size_t n, bool fading) {
  const ClipSamples& clip = *v.clip;
  float* l = bus_[v.bus][0];
  float* r = bus_[v.bus][1];
  const float* data = clip.data.empty() ? nullptr : clip.data.data();
  const float inv_ramp = 1.0f / static_cast<float>(ramp_);
  size_t i = 0;
  while (i < n) {
    // Tested before a chunk is taken, so a clip ending exactly on a block boundary stays active
    // until the next block. The frames > 0 test keeps an empty looping clip from spinning here
    // forever.
    if (v.pos >= clip.frames) {
      if (v.loop && clip.frames > 0) {
        v.pos = 0;
      } else {
        v.active = false;
        return;
      }
    }
    size_t chunk = std::min(n - i, clip.frames - v.pos);
    if (fading) chunk = std::min(chunk, v.fade);
    if (data != nullptr) {
      const float* src = data + 2 * v.pos;
      if (fading) {
        for (size_t k = 0; k < chunk; ++k) {
          // With a ramp of 240 the gains run from 240/240 down to 1/240, so the fade starts at
          // full level without a jump.
          const float g = static_cast<float>(v.fade - k) * inv_ramp;
          l[i + k] += src[2 * k] * g;
          r[i + k] += src[2 * k + 1] * g;
        }
      } else {
        for (size_t k = 0; k < chunk; ++k) {
          l[i + k] += src[2 * k];
          r[i + k] += src[2 * k + 1];
        }
      }
    }
    v.pos += chunk;
    i += chunk;
    if (fading) {
      v.fade -= chunk;
      if (v.fade == 0) {
        v.active = false;
        return;
      }
    }
  }
}

void Mixer::RenderBlock(float* out, size_t n) {
  // MixVoice adds to the buses, so they must start at zero.
  std::memset(bus_, 0, sizeof bus_);
  int music_bus = -1;
  if (primary_.active) {
    if (primary_.synth != nullptr) {
      if (primary_.synth->MusicPlaying()) {
        primary_.synth->RenderMusic(music_[0], music_[1], n);
        music_bus = primary_.bus;
      } else {
        primary_.active = false;
      }
    } else {
      MixVoice(primary_, n, false);
    }
  }
  for (Voice& v : secondaries_) {
    if (v.active) MixVoice(v, n, false);
  }
  for (Voice& v : fading_) {
    if (v.active) MixVoice(v, n, true);
  }

  // The bus gain scales the voices before the effect and the reverb send.
  for (int b = 0; b < kBuses; ++b) {
    const float g = gain_[b];
    if (g == 1.0f) continue;
    for (int c = 0; c < 2; ++c) {
      float* x = bus_[b][c];
      for (size_t i = 0; i < n; ++i) x[i] *= g;
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < n; ++i) send_[c][i] = (bus_[1][c][i] + bus_[4][c][i]) * send_gain_;
  }
  // A MIDI song carries its own reverb (the synth's, on bus 1): no send.
  if (music_bus >= 0) {
    // The gain loop has already run, so the song is scaled by its bus gain here.
    const float g = gain_[music_bus];
    for (int c = 0; c < 2; ++c) {
      float* x = bus_[music_bus][c];
      for (size_t i = 0; i < n; ++i) x[i] += music_[c][i] * g;
    }
  }
  effect_.Process(bus_[kEffectBus][0], bus_[kEffectBus][1], n);
  reverb_.Process(send_[0], send_[1], n);

  for (size_t i = 0; i < n; ++i) {
    float l = send_[0][i];
    float r = send_[1][i];
    for (int b = 0; b < kBuses; ++b) {
      l += bus_[b][0][i];
      r += bus_[b][1][i];
    }
    out[2 * i] = std::clamp(l, -1.0f, 1.0f);
    out[2 * i + 1] = std::clamp(r, -1.0f, 1.0f);
  }
}

}  // namespace plat
