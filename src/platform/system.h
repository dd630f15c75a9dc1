#pragma once
// Clock, sleep and the random generator, in place of timeGetTime, Sleep,
// time() and rand().
#include <cstdint>

namespace plat {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual uint32_t NowMs() = 0;               // monotonic milliseconds, wraps at 2^32; any thread
  virtual void SleepMs(uint32_t ms) = 0;      // main thread's frame wait; 0 yields
  virtual int64_t UnixSeconds() = 0;          // seconds since 1970; the random seed source
  virtual void SeedRandom(uint32_t seed) = 0; // main thread
  virtual int NextRandom() = 0;               // 0..32767, main thread
};

}  // namespace plat
