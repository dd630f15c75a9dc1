// Replay costs against the 17 ms frame: one Record call (the frame budget
// allows far under 0.1%, 17 us), the doubling call on its own, and checking
// and taking a ten-minute replay (36,000 records, about 1.3 MB) from memory,
// which must stay under 5 ms so a ghost loads without a visible hitch.
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "game/replay_data.h"

namespace {

constexpr int kTenMinutes = 36000;

double NowSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void RecordOne(ReplayData& r, int i) {
  const float x = static_cast<float>(i);
  r.Record({x, 2 * x, 3 * x}, {0.1f, 0.2f, 0.3f}, static_cast<uint16_t>(i), 0, 0, 1000 + i % 1000);
}

// Steady recording: the buffer is reset just before it would double.
void BM_Record(benchmark::State& state) {
  ReplayData r;
  r.Create(kTenMinutes);
  int i = 0;
  for (auto _ : state) {
    if (r.count == r.capacity) r.ResetForRecording();
    RecordOne(r, i++);
    benchmark::DoNotOptimize(r.records);
  }
}
BENCHMARK(BM_Record);

// The call that finds the buffer full: it allocates twice the size and
// copies one record. Timed alone; the filling is not counted.
void BM_RecordDoublingCall(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  ReplayData r;
  for (auto _ : state) {
    r.Create(size);
    for (int i = 0; i < size; ++i) RecordOne(r, i);
    const double start = NowSeconds();
    RecordOne(r, size);
    const double end = NowSeconds();
    benchmark::DoNotOptimize(r.records);
    state.SetIterationTime(end - start);
  }
}
BENCHMARK(BM_RecordDoublingCall)
    ->Arg(kTenMinutes)
    ->Arg(4 * kTenMinutes)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The calls after a doubling, each copying one record of the old buffer
// along with its own: timed as a batch until the new buffer is full.
void BM_RecordWhileCopying(benchmark::State& state) {
  ReplayData r;
  for (auto _ : state) {
    r.Create(kTenMinutes);
    for (int i = 0; i <= kTenMinutes; ++i) RecordOne(r, i);  // the last call doubles
    const double start = NowSeconds();
    for (int i = kTenMinutes + 1; i < 2 * kTenMinutes; ++i) RecordOne(r, i);
    const double end = NowSeconds();
    benchmark::DoNotOptimize(r.records);
    state.SetIterationTime((end - start) / (kTenMinutes - 1));  // per call
  }
}
BENCHMARK(BM_RecordWhileCopying)->UseManualTime()->Iterations(100);

std::vector<uint8_t> TenMinuteImage() {
  std::vector<uint8_t> image(kReplayMaxHeaderBytes + kFrameRecordBytes * kTenMinutes);
  const size_t header = EncodeReplayHeader("stage/st01/st01", " ", ReplayNameSum(" "), 1, kTenMinutes, image.data());
  for (int i = 0; i < kTenMinutes; ++i) {
    FrameRecord f{};
    const float x = static_cast<float>(i);
    f.position = {x, 2 * x, 3 * x};
    f.rotation = {0.1f, -0.2f, 3.0f};
    f.state = 1000 + i % 1000;
    EncodeFrameRecord(f, image.data() + header + i * kFrameRecordBytes);
  }
  image.resize(header + kFrameRecordBytes * kTenMinutes);
  return image;
}

void BM_CheckTenMinuteReplay(benchmark::State& state) {
  const std::vector<uint8_t> image = TenMinuteImage();
  for (auto _ : state) {
    ReplayHeader header;
    benchmark::DoNotOptimize(CheckReplayImage(image.data(), image.size(), header));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_CheckTenMinuteReplay)->Unit(benchmark::kMillisecond);

// Check, decode into a new buffer and take it (LoadFile without the read).
void BM_LoadTenMinuteReplay(benchmark::State& state) {
  const std::vector<uint8_t> image = TenMinuteImage();
  ReplayData r;
  for (auto _ : state) benchmark::DoNotOptimize(r.LoadBytes(image.data(), image.size(), 0, "bench.rpl"));
}
BENCHMARK(BM_LoadTenMinuteReplay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
