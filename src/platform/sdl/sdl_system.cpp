#include "platform/sdl/sdl_system.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <time.h>

namespace plat::sdl {

SdlSystem::SdlSystem() { Clear(); }

void SdlSystem::Clear() { rand_ = Rand15(); }

// The steady clock read directly (libstdc++'s steady_clock is this clock;
// <chrono> itself does not compile with a CP932 execution character set).
uint32_t SdlSystem::NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SdlSystem::SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec want;
  want.tv_sec = static_cast<time_t>(ms / 1000);
  want.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  timespec rest{};
  while (nanosleep(&want, &rest) != 0 && errno == EINTR) want = rest;
}

int64_t SdlSystem::UnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void SdlSystem::SeedRandom(uint32_t seed) { rand_.Seed(seed); }

int SdlSystem::NextRandom() { return rand_.Next(); }

}  // namespace plat::sdl
