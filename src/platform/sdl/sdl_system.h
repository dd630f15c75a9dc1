#pragma once
// Clock, sleep and the random generator of the real backend. Nothing here
// needs SDL: the steady clock and nanosleep serve both the main thread's
// frame pacing and the workers' NowMs.
#include <cstdint>

#include "platform/rand15.h"
#include "platform/system.h"

namespace plat::sdl {

class SdlSystem final : public SystemServices {
 public:
  SdlSystem();
  void Clear();

  uint32_t NowMs() override;           // steady clock milliseconds, truncated: wraps every ~49.7 days
  void SleepMs(uint32_t ms) override;  // the whole time, also when a signal interrupts; 0 yields
  int64_t UnixSeconds() override;      // time(nullptr)
  void SeedRandom(uint32_t seed) override;
  int NextRandom() override;           // 0..32767

 private:
  Rand15 rand_;
};

}  // namespace plat::sdl
