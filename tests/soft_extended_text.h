// An extended pattern as text for failure messages: the sign/exponent word and the significand.
#pragma once

#include <cstdio>
#include <string>

#include "runtime/soft_extended.h"

namespace testing_support {

inline std::string Hex(runtime::SoftExtended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", x.signExponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

}  // namespace testing_support
