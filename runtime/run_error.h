// Run-time errors and the end of the program. A failing service calls RaiseRunError, which
// unwinds to StartProgram; there the report is written and the exit steps run. A normal end
// unwinds the same way, so the display is always put back by one path.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace runtime {

// Error numbers of the services and of start-up.
enum RunErrorCode : std::uint16_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kOutOfStringSpace = 14,
  kOutOfStackSpace = 0x9007,
  kRequiresDos210 = 0x9800,
  kStartupOutOfMemory = 0x9802,
};

// The message of an error number, "Unprintable error" for a number without one.
std::string_view RunErrorMessage(std::uint16_t code);

// Thrown by RaiseRunError; carries the number and the call site of the failing service.
struct RunError {
  std::uint16_t code;
  std::source_location where;
};

// Thrown to end the program normally (the frame loop is over, redirected input ran out, the
// window was closed or a signal asked the program to stop).
struct ProgramEnd {};

// Ends the program with a run-time error. Called by every service that fails; never returns.
[[noreturn]] void RaiseRunError(std::uint16_t code,
                                std::source_location where = std::source_location::current());

// The report's address for a call site, "SSSS:OOOO". Here the segment numbers the source file
// of the caller (a stable hash of its name) and the offset is its line.
std::string RunErrorAddress(const std::source_location& where);

}  // namespace runtime
