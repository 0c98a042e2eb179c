// The web build's whole run, timed where the page's code runs: headless (the clock moves only
// when the run waits), with the page's console, under Node or in a browser. Prints each round
// and the median in milliseconds, as one line the bench script reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/headless.h"
#include "platform/web/web_console.h"
#include "runtime/program.h"

namespace {

constexpr int kRounds = 15;

double WholeRunMilliseconds() {
  runtime::Settings settings;
  settings.paced = false;
  platform::web::WebConsole console;
  platform::Headless display;
  platform::ComposedHost host(display, console);
  const auto start = std::chrono::steady_clock::now();
  if (runtime::StartProgram(host, settings, intro::RunIntro) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  std::vector<double> rounds;
  for (int i = 0; i < kRounds; ++i) {
    const double ms = WholeRunMilliseconds();
    if (ms < 0) {
      std::puts("web whole run: the intro did not end normally");
      return 1;
    }
    rounds.push_back(ms);
  }
  std::vector<double> sorted = rounds;
  std::sort(sorted.begin(), sorted.end());
  std::printf("web whole run: median %.1f ms, fastest %.1f ms, slowest %.1f ms of %d rounds\n",
              sorted[kRounds / 2], sorted.front(), sorted.back(), kRounds);
  return 0;
}
