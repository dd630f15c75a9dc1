/*
 * Keeps time as a plain counter, so SleepMs returns at once after logging its argument.
 */
#include "platform/headless/headless_platform.h"

namespace plat::headless {

uint32_t HeadlessSystem::NowMs() { return now_ms; }

void HeadlessSystem::SleepMs(uint32_t ms) {
  sleeps.push_back(ms);
  now_ms += ms;
}

void HeadlessSystem::SeedRandom(uint32_t seed) {
  seeds.push_back(seed);
  rand.Seed(seed);
}

}  // namespace plat::headless
