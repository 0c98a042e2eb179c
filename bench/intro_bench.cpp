// What a whole headless run of the intro costs: the title card, the pause on the virtual
// clock and all 264 frames, without capture. Also one frame of the scene on its own.
#include <benchmark/benchmark.h>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/posix_console.h"
#include "platform/display/headless.h"
#include "runtime/program.h"

namespace {

void WholeRun(benchmark::State& state) {
  runtime::Settings settings;
  settings.paced = false;
  // Headless, with the console taken as a terminal whatever the benchmark's output is, so
  // the scroller draws instead of writing to standard output.
  platform::PosixConsole console(platform::PosixConsole::AsTerminal{});
  for (auto _ : state) {
    platform::Headless display;
    platform::ComposedHost host(display, console);
    const int status = runtime::StartProgram(host, settings, intro::RunIntro);
    if (status != 0) state.SkipWithError("the intro did not end normally");
  }
  state.SetItemsProcessed(state.iterations() * 264);
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
