/*
 * Builds WAV files in memory and makes and measures the signals that go into them. MakeWav encodes
 * the samples first, then the fmt body, then joins the chunks; sizes that depend on the finished
 * string are patched in at the end, and some of the broken variants are made after that. The
 * generators and the measurements share one layout, frames of interleaved float samples, with the
 * frame index times the channel count giving a frame's first sample.
 */
#include "support/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/whole_file.h"

namespace testsupport {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string MakeWav(const std::vector<float>& samples, const WavSpec& spec) {
  const int bytes_per_sample = spec.format == WavFormat::Pcm8 ? 1 : spec.format == WavFormat::Pcm16 ? 2 : 4;
  std::string data;
  for (float x : samples) {
    const float v = std::clamp(x, -1.0f, 1.0f);
    switch (spec.format) {
      // 8-bit WAV samples are unsigned around 128: -1 gives 1, 0 gives 128 and 1 gives 255.
      case WavFormat::Pcm8: data += static_cast<char>(static_cast<uint8_t>(std::lround(v * 127.0f + 128.0f))); break;
      // Scaling by 32767 keeps both ends symmetric, so -32768 is never written.
      case WavFormat::Pcm16: Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f)))); break;
      case WavFormat::Float32: {
        uint32_t bits;
        // Copies x, not the clamped v, so float files keep values beyond -1..1.
        std::memcpy(&bits, &x, 4);
        Put32(data, bits);
        break;
      }
    }
  }
  const int channels = spec.broken == WavBreak::ZeroChannels ? 0 : spec.channels;
  std::string fmt;
  Put16(fmt, spec.format == WavFormat::Float32 ? 3 : 1);
  Put16(fmt, static_cast<uint16_t>(channels));
  Put32(fmt, static_cast<uint32_t>(spec.rate));
  // Uses spec.channels even for ZeroChannels, so that variant breaks the channel count field
  // alone.
  Put32(fmt, static_cast<uint32_t>(spec.rate * spec.channels * bytes_per_sample));
  Put16(fmt, static_cast<uint16_t>(spec.channels * bytes_per_sample));
  Put16(fmt, static_cast<uint16_t>(8 * bytes_per_sample));
  if (spec.format == WavFormat::Float32) Put16(fmt, 0);  // cbSize: formats other than PCM carry it
  // 14 bytes end just before the bits-per-sample field.
  if (spec.broken == WavBreak::ShortFmt) fmt.resize(14);

  std::string out = spec.broken == WavBreak::RiffMagic ? "RIFX" : "RIFF";
  Put32(out, 0);  // set below
  out += spec.broken == WavBreak::WaveMagic ? "WAVX" : "WAVE";
  if (spec.broken != WavBreak::NoFmt) {
    out += "fmt ";
    Put32(out, static_cast<uint32_t>(fmt.size()));
    out += fmt;
  }
  // Position of the data chunk's size field, just past its four-letter id; the samples start 4
  // bytes later.
  const size_t data_size_at = out.size() + 4;
  if (spec.broken != WavBreak::NoData) {
    out += "data";
    Put32(out, static_cast<uint32_t>(data.size()));
    out += data;
    // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk's
    // size.
    if (data.size() & 1) out += '\0';
  }
  if (spec.trailing_list) {
    out += "LIST";
    Put32(out, 4);
    out += "INFO";
  }
  // The RIFF size leaves out the 8 bytes of its own id and size field. It is set before the cut
  // below, so a truncated file still claims its full length.
  Set32(out, 4, static_cast<uint32_t>(out.size() - 8));
  switch (spec.broken) {
    // With 100 bytes of samples, 51 remain: half plus one, which here also splits a 16-bit sample.
    case WavBreak::Truncated: out.resize(data_size_at + 4 + data.size() / 2 + 1); break;
    case WavBreak::StreamSizes:
      Set32(out, 4, 0xFFFFFFFFu);
      Set32(out, data_size_at, 0xFFFFFFFFu);
      break;
    case WavBreak::ZeroDataSize: Set32(out, data_size_at, 0); break;
    default: break;
  }
  return out;
}

void WriteWav(const std::string& path, const std::vector<float>& samples, const WavSpec& spec) {
  WriteWholeFile(path, MakeWav(samples, spec));
}

std::vector<float> Sine(double hz, int rate, size_t frames, float amplitude, int channels, double phase) {
  std::vector<float> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const float v = amplitude * static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(i) / rate + phase));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

std::vector<float> Impulse(size_t frames, size_t at, float value, int channels) {
  std::vector<float> out(frames * channels, 0.0f);
  // `at` is a frame index and must be below `frames`.
  for (int c = 0; c < channels; ++c) out[at * channels + c] = value;
  return out;
}

std::vector<float> WhiteNoise(size_t frames, float peak, uint32_t seed, int channels) {
  std::vector<float> out(frames * channels);
  uint32_t state = seed;
  for (float& v : out) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits of the state, 0 to 16777215, fit a float exactly; the division maps them to
    // 0..2 and the subtraction to -1..1. The same seed repeats the same noise.
    v = peak * (static_cast<float>(state >> 8) / 8388607.5f - 1.0f);
  }
  return out;
}

std::vector<float> ToStereo(const std::vector<float>& mono) {
  std::vector<float> out(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) out[2 * i] = out[2 * i + 1] = mono[i];
  return out;
}

std::vector<float> Channel(const std::vector<float>& stereo, int c) {
  // Expects two channels, so c is 0 or 1; an odd last sample is dropped.
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + c];
  return out;
}

double Rms(const std::vector<float>& x, size_t from, size_t to) {
  // Lets the default SIZE_MAX mean the end of the signal; an empty range then gives 0 instead of a
  // division by zero.
  to = std::min(to, x.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Peak(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  double p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, static_cast<double>(std::fabs(x[i])));
  return p;
}

// For amplitude ratios: 0.5 gives about -6.02, and 0 gives minus infinity.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Correlates the range with a cosine and a sine, so the tone's phase doesn't matter. A tone of
// amplitude A sums to about A * n / 2, hence the factor 2 / n. The range must not be empty, and
// whole periods give the cleanest result: 1000 Hz at 48000 repeats every 48 samples. The input is
// read as mono, so stereo goes through Channel first.
double ToneAmplitude(const std::vector<float>& x, double hz, int rate, size_t from, size_t to) {
  to = std::min(to, x.size());
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * kPi * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  const double n = static_cast<double>(to - from);
  return 2.0 * std::sqrt(re * re + im * im) / n;
}

}  // namespace testsupport
