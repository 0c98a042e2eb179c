// What the terminal display costs per frame: the picture composed into cells and the changed
// cells encoded, over the pictures of a whole run, at two terminal sizes and both colour depths.
// The counters give the bytes written for frames 1, 120 and 232 without a byte budget and with
// the budget of a 1 Mbit/s link at 70 frames per second, and the mean over all frames.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "platform/terminal/cell_diff.h"
#include "platform/terminal/terminal_picture.h"
#include "tests/headless_pictures.h"

namespace {

void WholeRunInTheTerminal(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  const auto depth = state.range(2) == 24 ? platform::terminal::ColourDepth::kTrueColour
                                          : platform::terminal::ColourDepth::kXterm256;
  const bool budgeted = state.range(3) != 0;
  const std::size_t budget = budgeted ? 1'000'000 / 8 / 70 : std::size_t{1} << 30;
  const std::vector<testing_terminal::Picture>& pictures = testing_terminal::HeadlessPictures();
  platform::terminal::TerminalPicture picture(depth);
  platform::terminal::CellDiff diff(depth);
  picture.Resize(columns, rows);
  std::array<double, 3> marked{};
  double total = 0;
  for (auto _ : state) {
    diff.Reset(columns, rows);
    total = 0;
    for (std::size_t frame = 0; frame < pictures.size(); ++frame) {
      const testing_terminal::Picture& p = pictures[frame];
      const auto bytes = diff.Encode(
          picture.Compose(runtime::FramebufferView(p.framebuffer), runtime::PaletteView(p.palette)),
          budget);
      benchmark::DoNotOptimize(bytes.data());
      total += static_cast<double>(bytes.size());
      if (frame == 1) marked[0] = static_cast<double>(bytes.size());
      if (frame == 120) marked[1] = static_cast<double>(bytes.size());
      if (frame == 232) marked[2] = static_cast<double>(bytes.size());
    }
  }
  state.counters["frame1"] = marked[0];
  state.counters["frame120"] = marked[1];
  state.counters["frame232"] = marked[2];
  state.counters["mean"] = total / static_cast<double>(pictures.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pictures.size()));
}
BENCHMARK(WholeRunInTheTerminal)
    ->ArgNames({"cols", "rows", "bits", "budget"})
    ->ArgsProduct({{80}, {24}, {24, 8}, {0, 1}})
    ->ArgsProduct({{200}, {60}, {24, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
