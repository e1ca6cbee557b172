// The game's one shared random source. A linear congruential generator with a 32-bit state:
// Random(n) is uniform over 0 .. n-1 and RandomReal uniform over [0, 1). Seeded once from the
// clock at start-up; tests seed it to replay a round exactly.
#pragma once
#include <cstdint>

namespace wv {

class TRandom {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  uint32_t State() const { return state_; }
  // Uniform integer 0 .. n-1; 0 for n <= 0.
  int32_t Random(int32_t n) {
    Step();
    if (n <= 0) return 0;
    return int32_t((uint64_t(state_) * uint64_t(uint32_t(n))) >> 32);
  }
  // Uniform real in [0, 1).
  double RandomReal() {
    Step();
    return double(state_) / 4294967296.0;
  }

 private:
  void Step() { state_ = state_ * 134775813u + 1u; }
  uint32_t state_ = 0;
};

// The shared instance.
TRandom& Rng();
inline int32_t Random(int32_t n) { return Rng().Random(n); }
inline double RandomReal() { return Rng().RandomReal(); }

}  // namespace wv
