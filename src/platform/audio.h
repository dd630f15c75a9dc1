#pragma once
// Sound output, in place of DirectMusic and the DirectSound effects. Five
// buses stand for the game's five audio paths: 0 music, 1 music with reverb,
// 2 and 4 unused but volumed (4 sends into the shared reverb), 3 every sound
// effect and the only bus with an effect. One primary voice (the music) plays
// on buses 0 and 1 together; secondary voices (sound effects) overlap freely.
// Main thread only.
#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace plat {

// Bus 3's effect; the values are the game's effect type numbers.
enum class Fx : uint8_t { None = 0, Chorus, Compressor, Distortion, Echo, I3dl2Reverb, Flanger, Gargle, ParamEq, WavesReverb };

using ClipId = uint32_t;  // 0 = none; never reused in a run

class Audio {
 public:
  virtual ~Audio() = default;
  virtual Status Start() = 0;  // opens the device; buses 0..4 at 0 mB, no effect
  virtual void Stop() = 0;     // stops every voice, removes the effect, releases every clip, closes; safe twice
  // 1/100 dB, -9600..0 (0 full, -9600 silent); INVALID_CALL outside or bus not in 0..4.
  virtual Status SetBusVolume(int bus, int32_t millibel) = 0;
  // Bus 3 only, else INVALID_CALL; parameters back to their defaults, tails cut;
  // the voices on the bus play on. Fx::None removes the effect.
  virtual Status SetBusEffect(int bus, Fx fx) = 0;
  // The current effect's one game parameter (EffectParamRange); INVALID_CALL
  // outside its range (NaN included) or with no effect: the parameter is kept.
  virtual Status SetEffectParam(int bus, float value) = 0;
  // WAV or standard MIDI, told apart by content; NOT_FOUND (file, or the
  // soundfont for MIDI), BAD_DATA, UNSUPPORTED. A new id per call; the decoded
  // samples are shared between the ids of one file.
  virtual Status Load(std::string_view path, ClipId& out) = 0;
  // The clip's length in music time, 768 per quarter note: MIDI total ticks x
  // 768 / division; WAV frames x 1536 / rate (the default 120 beats a minute).
  virtual Status Length(ClipId id, int32_t& music_time) = 0;
  // primary: replaces the music; secondary: overlaps (at most 128; when full the
  // oldest non-looping voice stops, so Play never fails for want of voices).
  // loop: the whole clip, endless. A MIDI clip as a secondary is UNSUPPORTED.
  virtual Status Play(ClipId id, int bus, bool primary, bool loop) = 0;
  virtual void StopClip(ClipId id) = 0;  // every voice of this id, at once (a 5 ms ramp)
  virtual void Unload(ClipId id) = 0;    // stops it first; the id is unknown afterwards
};

}  // namespace plat
