// The cost of one device buffer of 17 ms (816 frames at 48 kHz) in the
// mixer: a WAV song, sixteen overlapping sound effects and the I3DL2 reverb on
// bus 3; the same with a MIDI song through FluidSynth; each effect alone.
// "share_%" is the time per buffer as a share of the buffer's 17 ms (the
// library prints it with an "s", as it does every inverted rate).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "platform/audio_effects.h"
#include "platform/mixer.h"
#include "platform/sdl/fluid_music.h"
#include "platform/sdl/sdl_audio.h"

namespace {

constexpr int kRate = 48000;
constexpr size_t kFrames = 816;
const char kSong[] = "/usr/share/games/openttd/baseset/openmsx/coconut_run2.mid";

plat::ClipSamples Noise(size_t frames, float peak, uint32_t seed) {
  plat::ClipSamples c;
  c.frames = frames;
  c.data.resize(frames * 2);
  for (float& v : c.data) {
    seed = seed * 1664525u + 1013904223u;
    v = peak * (static_cast<float>(seed >> 8) / 8388607.5f - 1.0f);
  }
  return c;
}

void ShareOf17Ms(benchmark::State& state) {
  state.counters["share_%"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.017 / 100.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The rest of every scene case, once its song plays: the sixteen sound
// effects and the reverb, then one device buffer rendered per iteration.
void RenderSceneWithEffects(benchmark::State& state, plat::Mixer& m, const plat::ClipSamples& se) {
  m.SetBusEffect(plat::Fx::I3dl2Reverb);
  for (plat::ClipId id = 10; id < 26; ++id) m.PlaySecondary(id, &se, 3, true);
  std::vector<float> out(kFrames * 2);
  for (auto _ : state) {
    m.Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  ShareOf17Ms(state);
}

void BM_WavSongSixteenEffectsI3dl2(benchmark::State& state) {
  plat::Mixer m(kRate);
  const plat::ClipSamples song = Noise(kRate * 10, 0.3f, 1);
  const plat::ClipSamples se = Noise(kRate, 0.1f, 2);
  m.PlayPrimary(1, &song, 0, true);
  RenderSceneWithEffects(state, m, se);
}
BENCHMARK(BM_WavSongSixteenEffectsI3dl2);

void BM_MidiSongSixteenEffectsI3dl2(benchmark::State& state) {
  std::ifstream in(kSong, std::ios::binary);
  const std::vector<uint8_t> smf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::sdl::FluidMusic music;
  if (smf.empty() || music.Open(kRate, plat::sdl::SdlAudio::DefaultSoundfonts()) != plat::Status::Ok ||
      !music.HasSoundfont() || music.Begin(smf.data(), smf.size(), true, false) != plat::Status::Ok) {
    state.SkipWithError("needs openttd-openmsx and a General MIDI soundfont");
    return;
  }
  plat::Mixer m(kRate);
  const plat::ClipSamples se = Noise(kRate, 0.1f, 2);
  m.PlayPrimaryMusic(1, &music, 0);
  RenderSceneWithEffects(state, m, se);
}
BENCHMARK(BM_MidiSongSixteenEffectsI3dl2);

void BM_EffectAlone(benchmark::State& state) {
  const auto fx = static_cast<plat::Fx>(state.range(0));
  plat::BusEffect effect(kRate);
  effect.Select(fx);
  const plat::ClipSamples noise = Noise(kFrames, 0.5f, 3);
  std::vector<float> l(kFrames), r(kFrames);
  // As inside the mixer's render: denormals flushed to zero.
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);
  for (auto _ : state) {
    // Fresh input each buffer (a copy of 13 KB, small beside the effect).
    for (size_t i = 0; i < kFrames; ++i) {
      l[i] = noise.data[2 * i];
      r[i] = noise.data[2 * i + 1];
    }
    effect.Process(l.data(), r.data(), kFrames);
    benchmark::DoNotOptimize(l.data());
  }
  _mm_setcsr(saved);
  ShareOf17Ms(state);
}
BENCHMARK(BM_EffectAlone)->DenseRange(1, 9)->ArgName("type");

}  // namespace

BENCHMARK_MAIN();
