// The line is rewritten after a carriage return at most ten times a second; the text is built
// in a fixed buffer, so a frame costs no allocation.
#include "platform/record/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "platform/quoted_text.h"

namespace platform::record {
namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(std::string name, std::int64_t pictures)
    : what(Escaped(name)), total(pictures) {}

bool ProgressLine::IsTerminal(int fd) { return ::isatty(fd) == 1; }

void ProgressLine::Take(std::int64_t, runtime::FramebufferView, runtime::PaletteView,
                        std::int64_t) {
  ++taken;
  const auto now = std::chrono::steady_clock::now();
  if (now - start < kQuietStart || now - lastShown < kRedrawEvery) return;
  lastShown = now;
  Show();
}

void ProgressLine::Show() {
  char line[512];
  const int length =
      std::snprintf(line, sizeof line, "\rvgaintro: recording %s: %lld of %lld pictures",
                    what.c_str(), static_cast<long long>(taken), static_cast<long long>(total));
  if (length > 0) {
    const auto size = std::min(static_cast<std::size_t>(length), sizeof line - 1);
    if (::write(2, line, static_cast<unsigned>(size)) >= 0) shown = true;
  }
}

void ProgressLine::Finish() {
  if (!shown) return;
  Show();
  if (::write(2, "\n", 1) < 0) return;
}

}  // namespace platform::record
