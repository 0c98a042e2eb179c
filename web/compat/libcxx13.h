// Included first in every source of the web build: the C++20 library parts that the libc++ of
// emscripten 3.1.6 (libc++ 13) lacks, from clang's builtins. <source_location> is beside it.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
