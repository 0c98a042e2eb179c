// The program's random source: a 24-bit linear congruential generator that is never reseeded,
// so every run draws the same sequence.
#pragma once

#include <cstdint>

#include "runtime/numeric.h"

namespace runtime {

struct RandomSource {
  static constexpr std::uint32_t kStartState = 327680;  // 50000h

  // The generator's state, 0..2^24-1.
  std::uint32_t randomState = kStartState;

  // Advances the state once and returns state / 2^24 as a single in [0, 1). Called by the
  // spark fountains and the flame seed, 25 times per frame.
  Single NextRandom();
};

}  // namespace runtime
