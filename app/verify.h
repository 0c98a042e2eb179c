// vgaintro --verify: the whole intro run in this process without a display and unpaced, and the
// checksum of every picture compared with the reference compiled into the program. What a
// packager or a port to another processor runs to know that the build draws what it should.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace app {

// How the checksum lines of a run compare with the reference, picture by picture in order. A
// picture the run did not show, or one the reference does not have, counts as differing.
struct Comparison {
  std::size_t pictures = 0;  // the longer of the two sequences
  std::size_t identical = 0;
  // Empty when every picture is identical, else what differs at the first picture that does.
  std::string firstDifference;
};

Comparison Compare(std::span<const std::string_view> actual,
                   std::span<const std::string_view> reference);

// The one line that reports a comparison, without its line end.
std::string ReportLine(const Comparison& comparison);

// Runs the intro headless and unpaced with no key pressed, as from a terminal, and compares
// its pictures with `reference`. Writes the report line to `out`; returns 0 when every
// picture is identical and the run ended normally, else 1.
int Verify(std::span<const std::string_view> reference, std::FILE* out);

}  // namespace app
