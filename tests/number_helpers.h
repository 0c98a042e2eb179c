// Extended values for the number-model tests, formed with the model's own arithmetic so the
// tests hold for whichever unit provides it, and gtest's printing of a Single.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "runtime/numeric.h"

namespace runtime {
// A Single prints as its value (not as the integer it would convert to).
inline void PrintTo(const Single& s, std::ostream* os) {
  *os << testing::PrintToString(Extended(s));
}
}  // namespace runtime

namespace testing_support {

// a / b, rounded once to extended: exact for the halves and quarters the tests use.
inline runtime::Extended Ratio(std::int32_t a, std::int32_t b) { return runtime::Extended(a) / b; }

// 2^n, exact.
inline runtime::Extended TwoToThe(int n) {
  runtime::Extended p = 1;
  for (; n > 0; --n) p = p * 2;
  for (; n < 0; ++n) p = p / 2;
  return p;
}

// The unit's masked results of 1 / 0 and 0 / 0.
inline runtime::Extended Infinity() { return TwoToThe(0) / TwoToThe(-20000); }
inline runtime::Extended NotANumber() { return Infinity() - Infinity(); }

}  // namespace testing_support
