#pragma once
// The 15-bit linear congruential generator of the Windows runtime's rand():
// same range (0..32767), so "rand() % n" spreads as the game expects.
#include <cstdint>

namespace plat {

class Rand15 {
 public:
  void Seed(uint32_t s) { state_ = s; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 1;
};

}  // namespace plat
