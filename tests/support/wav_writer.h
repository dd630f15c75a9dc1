#pragma once
// WAV files for audio tests, written by code: PCM 8/16-bit or float, any
// channel count and rate, and variants that break one thing each. Also the
// test signals (sines, impulses, noise) the audio tests feed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class WavFormat { Pcm8, Pcm16, Float32 };

enum class WavBreak {
  None,
  RiffMagic,     // "RIFX" in place of "RIFF"
  WaveMagic,     // "WAVX" in place of "WAVE"
  NoFmt,         // the fmt chunk left out
  ShortFmt,      // a fmt chunk of 14 bytes
  ZeroChannels,  // 0 channels in fmt
  NoData,        // the data chunk left out
  Truncated,     // cut in the middle of the samples, sizes as if whole
  StreamSizes,   // RIFF and data sizes 0xFFFFFFFF, as a program writing into a pipe leaves them
  ZeroDataSize,  // data size 0, the samples following it as the last chunk
};

struct WavSpec {
  WavFormat format = WavFormat::Pcm16;
  int channels = 1;
  int rate = 48000;
  WavBreak broken = WavBreak::None;
  bool trailing_list = false;  // a LIST chunk after data
};

// `samples` interleaved by channel, -1..1.
std::string MakeWav(const std::vector<float>& samples, const WavSpec& spec = {});
void WriteWav(const std::string& path, const std::vector<float>& samples, const WavSpec& spec = {});

// Signals, interleaved by channel (every channel the same).
std::vector<float> Sine(double hz, int rate, size_t frames, float amplitude, int channels = 1, double phase = 0);
std::vector<float> Impulse(size_t frames, size_t at, float value, int channels = 1);
std::vector<float> WhiteNoise(size_t frames, float peak, uint32_t seed, int channels = 2);  // uniform in +-peak

// Mono to interleaved stereo; channel `c` of interleaved stereo.
std::vector<float> ToStereo(const std::vector<float>& mono);
std::vector<float> Channel(const std::vector<float>& stereo, int c);

// Measurements.
double Rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double Db(double ratio);  // 20 log10
// The amplitude of the `hz` component (a single-bin DFT over [from, to)).
double ToneAmplitude(const std::vector<float>& x, double hz, int rate, size_t from, size_t to);

}  // namespace testsupport
