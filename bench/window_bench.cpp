// What a paced run in the window costs the machine: the whole intro at 70 frames a second in
// a window of the given size (960x720 unless told), with the CPU time of this process from
// getrusage over the run divided by the run's wall time. Needs a display.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/posix_console.h"
#include "platform/display/sdl_window.h"
#include "runtime/program.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// When each frame of the scene was handed over: the rate of the scene and its longest gap.
class FrameClock : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView, runtime::PaletteView,
            std::int64_t) override {
    if (frame < 1 || frame > kFrames) return;
    times[static_cast<std::size_t>(frame)] = std::chrono::steady_clock::now();
    last = std::max(last, frame);
  }
  void Finish() override {}
  double Rate() const { return last < 2 ? 0 : static_cast<double>(last - 1) / Seconds(1, last); }
  double LongestGap() const {
    double longest = 0;
    for (std::int64_t k = 2; k <= last; ++k) longest = std::max(longest, Seconds(k - 1, k));
    return longest;
  }

 private:
  static constexpr std::int64_t kFrames = 264;
  double Seconds(std::int64_t from, std::int64_t to) const {
    return std::chrono::duration<double>(times[static_cast<std::size_t>(to)] -
                                         times[static_cast<std::size_t>(from)])
        .count();
  }
  std::array<std::chrono::steady_clock::time_point, kFrames + 1> times{};
  std::int64_t last = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 960;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  platform::display::SdlWindow window(width, height);
  if (!window.IsOpen()) {
    std::fprintf(stderr, "window_bench: no window (%s)\n", window.FailureReason().c_str());
    return 2;
  }
  platform::console::PosixConsole console(platform::console::PosixConsole::AsTerminal{});
  platform::ComposedHost host(window, console);
  runtime::Settings settings;  // paced at 70 frames a second
  FrameClock clock;
  settings.sinks.push_back(&clock);
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  const int status = runtime::StartProgram(host, settings, intro::RunIntro);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  const double cpu = CpuSeconds() - cpuBefore;
  std::printf(
      "window %dx%d, renderer %s: %.2f s of CPU over a %.2f s paced run = %.1f%% of a core; scene "
      "at %.2f "
      "frames/s, longest gap %.1f ms\n",
      width, height, window.RendererName().c_str(), cpu, wall, 100 * cpu / wall, clock.Rate(),
      1000 * clock.LongestGap());
  return status;
}
