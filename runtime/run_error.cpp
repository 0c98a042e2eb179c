// Messages of the run-time errors, the report's address, and RaiseRunError.
#include "runtime/run_error.h"

#include <cstdio>
#include <string_view>

namespace runtime {

std::string_view RunErrorMessage(std::uint16_t code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kDivisionByZero:
      return "Division by zero";
    case kOutOfStringSpace:
      return "Out of string space";
    case kOutOfStackSpace:
      return "Out of stack space";
    case kRequiresDos210:
      return "Requires DOS 2.10 or later";
    case kStartupOutOfMemory:
      return "Out of memory";
    default:
      return "Unprintable error";
  }
}

void RaiseRunError(std::uint16_t code, std::source_location where) { throw RunError{code, where}; }

std::string RunErrorAddress(const std::source_location& where) {
  // Segment: FNV-1a of the caller's file name (without its directory), folded to 16 bits, so
  // the same call site gives the same address on every machine. Offset: the caller's line.
  std::string_view file = where.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  const unsigned offset = where.line() & 0xFFFFu;
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

}  // namespace runtime
