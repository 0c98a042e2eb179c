// state' = (state * FD43FDh + C39EC3h) mod 2^24; the result is exact in a single.
#include "runtime/random_source.h"

namespace runtime {

Single RandomSource::NextRandom() {
  randomState = (randomState * 16598013u + 12820163u) & 0xFFFFFFu;
  const Extended result = Extended(randomState) / (1 << 24);
  return result;
}

}  // namespace runtime
