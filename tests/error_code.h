// The run-time error number an action raises, or 0 when it raises none: for tests that check
// which error a service reports.
#pragma once

#include <cstdint>

#include "runtime/run_error.h"

namespace testing_support {

template <typename Action>
std::uint16_t ErrorOf(Action&& action) {
  try {
    action();
  } catch (const runtime::RunError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace testing_support
