// Sets a variable of the test process's environment: setenv on POSIX, _putenv_s on Windows,
// which has no setenv.
#pragma once

#include <cstdlib>

namespace testing_support {

inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

}  // namespace testing_support
