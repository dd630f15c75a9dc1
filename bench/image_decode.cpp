// Decoding a 1024x1024 DXT5 texture on the CPU: the budget is 5 ms, a third
// of a frame, since the stage loads its textures between frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/image.h"

namespace {

std::vector<uint8_t> Dxt5File(int w, int h) {
  std::vector<uint8_t> f(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(f.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x81007);
  put(12, static_cast<uint32_t>(h));
  put(16, static_cast<uint32_t>(w));
  put(76, 32);
  put(80, 0x4);
  std::memcpy(&f[84], "DXT5", 4);
  put(108, 0x1000);
  // Varied blocks, so no branch is always taken.
  uint32_t seed = 12345;
  const size_t blocks = static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4);
  for (size_t i = 0; i < blocks * 16; ++i) {
    seed = seed * 1103515245u + 12345u;
    f.push_back(static_cast<uint8_t>(seed >> 16));
  }
  return f;
}

void BM_DecodeDxt5(benchmark::State& state) {
  const std::vector<uint8_t> file = Dxt5File(1024, 1024);
  for (auto _ : state) {
    plat::Image img;
    if (plat::DecodeImage(file, img) != plat::Status::Ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
