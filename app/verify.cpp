// The run behind --verify: a headless machine whose console counts as a terminal whatever
// standard input and output really are, so the text is drawn on the picture and no key comes
// from a redirected input, and a sink that keeps the checksum line of every picture.
#include "app/verify.h"

#include <algorithm>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/headless.h"
#include "platform/record/checksum_line.h"
#include "runtime/program.h"

namespace app {
namespace {

// Room for the reference's pictures is made before the run, so a run that matches it
// allocates nothing per picture.
class ChecksumLines : public runtime::PictureSink {
 public:
  explicit ChecksumLines(std::size_t expected) { lines.reserve(expected + 1); }
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t) override {
    platform::record::FormatChecksumLine(frame, framebuffer, palette, lines.emplace_back());
  }
  void Finish() override {}
  std::vector<std::string_view> Views() const {
    std::vector<std::string_view> views;
    views.reserve(lines.size());
    for (const auto& line : lines) views.emplace_back(line.data());
    return views;
  }

 private:
  std::vector<platform::record::ChecksumLineText> lines;
};

std::string_view NameOf(std::string_view line) { return line.substr(0, line.find(' ')); }
std::string_view ChecksumsOf(std::string_view line) {
  const std::size_t space = line.find(' ');
  return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
}

std::string Describe(std::span<const std::string_view> actual,
                     std::span<const std::string_view> reference, std::size_t index) {
  if (index >= actual.size()) {
    const std::string after =
        actual.empty() ? "showed no picture" : "ended after " + std::string(NameOf(actual.back()));
    return std::string(NameOf(reference[index])) + " is missing (the run " + after + ")";
  }
  if (index >= reference.size())
    return std::string(NameOf(actual[index])) + " is not in the reference";
  const std::string_view got = actual[index];
  const std::string_view expected = reference[index];
  if (NameOf(got) != NameOf(expected)) {
    return std::string(NameOf(got)) + " came where the reference has " +
           std::string(NameOf(expected));
  }
  return std::string(NameOf(got)) + " differs from the reference (" +
         std::string(ChecksumsOf(got)) + ", expected " + std::string(ChecksumsOf(expected)) + ")";
}

}  // namespace

Comparison Compare(std::span<const std::string_view> actual,
                   std::span<const std::string_view> reference) {
  Comparison comparison;
  comparison.pictures = std::max(actual.size(), reference.size());
  for (std::size_t i = 0; i < comparison.pictures; ++i) {
    if (i < actual.size() && i < reference.size() && actual[i] == reference[i]) {
      ++comparison.identical;
    } else if (comparison.firstDifference.empty()) {
      comparison.firstDifference = Describe(actual, reference, i);
    }
  }
  return comparison;
}

std::string ReportLine(const Comparison& comparison) {
  const std::string total = std::to_string(comparison.pictures);
  if (comparison.firstDifference.empty()) {
    return std::to_string(comparison.identical) + " of " + total +
           " pictures identical to the reference";
  }
  return comparison.firstDifference + "; " +
         std::to_string(comparison.pictures - comparison.identical) + " of " + total +
         " pictures differ";
}

int Verify(std::span<const std::string_view> reference, std::FILE* out) {
  ChecksumLines sink(reference.size());
  runtime::Settings settings;
  settings.paced = false;
  settings.sinks.push_back(&sink);
  int status = 0;
  {
    platform::Headless display;
    platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
    platform::ComposedHost host(display, console);
    status = runtime::StartProgram(host, settings, intro::RunIntro);
  }
  const Comparison comparison = Compare(sink.Views(), reference);
  std::string line = ReportLine(comparison);
  if (status != 0) line += " (the run ended with status " + std::to_string(status) + ")";
  std::fprintf(out, "%s\n", line.c_str());
  return comparison.firstDifference.empty() && status == 0 ? 0 : 1;
}

}  // namespace app
