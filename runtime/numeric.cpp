// The parts of the number model that are the same on every unit: the domains of sine and
// power with their run-time errors, the memo of powers, and 32-bit integer division.
#include "runtime/numeric.h"

#include <limits>

#include "runtime/run_error.h"

namespace runtime {
namespace {

bool IsWhole(Extended x) { return numeric_detail::IsFinite(x) && TruncateReal(x) == x; }

// Of a whole number: y / 2 is exact, and whole only for an even y.
bool IsOdd(Extended wholeNumber) { return TruncateReal(wholeNumber / 2) != wholeNumber / 2; }

}  // namespace

namespace numeric_detail {
void RaiseOverflow(Where where) { RaiseRunError(kOverflow, where); }
}  // namespace numeric_detail

bool HardwareArithmeticHolds() {
  // Read through volatile so that the operations run at run time, in the current mode.
  volatile double one = 1;
  volatile double tie = 0x1p-53;         // half a unit of 1's last place: to even, down
  volatile double aboveTie = 0x1.8p-53;  // more than half: up, and down below zero
  volatile double smallest = 0x1p-1022;  // the smallest normal double
  volatile float smallestSingle = 0x1p-126f;
  volatile double denormal = 0x1p-1074;
  const bool nearest =
      one + tie == 1 && one + aboveTie == 1 + 0x1p-52 && -one - aboveTie == -(1 + 0x1p-52);
  // Compared with zero: a processor that reads denormals as zero would read a denormal
  // constant so too.
  const bool denormals = smallest * 0.5 != 0 && smallestSingle * 0.5f != 0 && denormal * 2 != 0;
  return nearest && denormals;
}

Extended SineReal(Extended x, Where where) {
  const Extended limit = Extended(1 << 30) * 2;  // 2^31
  if (!(AbsReal(x) <= limit)) RaiseRunError(kIllegalFunctionCall, where);
  return numeric_detail::Sine(x);
}

Extended PowerReal(Extended x, Extended y, Where where) {
  Extended result = 0;
  if (!(x == x) || !(y == y)) {  // NaN
    RaiseRunError(kIllegalFunctionCall, where);
  } else if (x > 0) {
    result = numeric_detail::PowerOfPositive(x, y);
  } else if (x == 0) {
    if (y < 0) RaiseRunError(kDivisionByZero, where);
    if (y == 0) result = 1;
  } else {
    // A negative base is allowed only with a whole exponent; the sign follows its parity.
    if (!IsWhole(y)) RaiseRunError(kIllegalFunctionCall, where);
    result = numeric_detail::PowerOfPositive(-x, y);
    if (IsOdd(y)) result = -result;
  }
  if (!numeric_detail::IsFinite(result)) RaiseRunError(kOverflow, where);
  return result;
}

Extended PowerMemo::PowerReal(Extended x, Extended y, Where where) {
  // PowerReal is pure and gives +0 and -0 the same result, so equal arguments may share it.
  for (const Entry& entry : entries) {
    if (entry.valid && entry.x == x && entry.y == y) return entry.result;
  }
  const Extended result = runtime::PowerReal(x, y, where);
  ++computed;
  entries[1] = entries[0];
  entries[0] = Entry{x, y, result, true};
  return result;
}

std::int32_t QuotientInt32(std::int32_t a, std::int32_t b, Where where) {
  if (b == 0) RaiseRunError(kDivisionByZero, where);
  // The one quotient that does not fit (-2^31 / -1) raised the divide error on the 386.
  if (a == std::numeric_limits<std::int32_t>::min() && b == -1)
    RaiseRunError(kDivisionByZero, where);
  return a / b;  // C++ division truncates toward zero
}

std::int32_t RemainderInt32(std::int32_t a, std::int32_t b, Where where) {
  if (b == 0) RaiseRunError(kDivisionByZero, where);
  if (b == -1) return 0;
  return a % b;  // sign of the dividend
}

}  // namespace runtime
