// What a paced run in the window costs the machine: the whole intro at 70 frames a second in
// a window of the given size (960x720 unless told) and filter (sharp unless "crt" or
// "nearest" follows the size), with the CPU time of this process from
// getrusage over the run divided by the run's wall time; the voluntary wake-ups of all its
// threads a second during the scene, its most threads and its peak resident memory (from
// /proc), and the time from the start of main to the first picture on the screen. Needs a display.
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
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

// A number from a "Name:   value" line of a /proc status file; -1 when it is not there.
long StatusField(const char* path, const char* name) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      value = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return value;
}

// The voluntary context switches of every thread of this process: each is a wake-up from a
// wait (a poll, a sleep, a reply awaited).
long VoluntarySwitches() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  long sum = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/status";
    sum += std::max(0L, StatusField(path.c_str(), "voluntary_ctxt_switches"));
  }
  closedir(tasks);
  return sum;
}

// When each frame of the scene was handed over: the rate of the scene and its longest gap; the
// wake-ups between the scene's first and last frames, and the most threads seen.
class FrameClock : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView, runtime::PaletteView,
            std::int64_t) override {
    if (frame == 1) switchesAtFirst = VoluntarySwitches();
    if (frame == 1 || frame == 150 || frame == kFrames) {
      threads = std::max(threads, StatusField("/proc/self/status", "Threads"));
    }
    if (frame == kFrames) switchesAtLast = VoluntarySwitches();
    if (frame < 1 || frame > kFrames) return;
    times[static_cast<std::size_t>(frame)] = std::chrono::steady_clock::now();
    last = std::max(last, frame);
  }
  double WakeUpsPerSecond() const {
    return last < kFrames
               ? 0
               : static_cast<double>(switchesAtLast - switchesAtFirst) / Seconds(1, last);
  }
  long Threads() const { return threads; }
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
  long switchesAtFirst = 0;
  long switchesAtLast = 0;
  long threads = 0;
};

// The window as the run sees it, noting when the first picture that is not black was drawn.
class FirstPictureClock : public platform::Display {
 public:
  FirstPictureClock(platform::Display& shown, std::chrono::steady_clock::time_point started)
      : window(shown), start(started) {}
  bool EnterGraphicsMode(std::string& failure) override {
    return window.EnterGraphicsMode(failure);
  }
  void RestoreStartMode() override { window.RestoreStartMode(); }
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override {
    window.Present(progress, framebuffer, palette);
    if (seconds < 0 && std::any_of(framebuffer.begin(), framebuffer.end(),
                                   [](std::uint8_t index) { return index != 0; })) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::optional<std::uint8_t> NextScanCode() override { return window.NextScanCode(); }
  std::int64_t NowMicroseconds() override { return window.NowMicroseconds(); }
  void SleepUntil(std::int64_t microseconds) override { window.SleepUntil(microseconds); }
  bool CloseRequested() override { return window.CloseRequested(); }
  bool KeyboardAttached() override { return window.KeyboardAttached(); }
  double Seconds() const { return seconds; }

 private:
  platform::Display& window;
  std::chrono::steady_clock::time_point start;
  double seconds = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const int width = argc > 1 ? std::atoi(argv[1]) : 960;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  const std::string filter = argc > 3 ? argv[3] : "sharp";
  platform::display::WindowSettings windowSettings;
  windowSettings.width = width;
  windowSettings.height = height;
  windowSettings.filter = filter == "crt"       ? platform::display::WindowFilter::kCrt
                          : filter == "nearest" ? platform::display::WindowFilter::kNearest
                                                : platform::display::WindowFilter::kSharp;
  platform::display::SdlWindow window(windowSettings);
  if (!window.IsOpen()) {
    std::fprintf(stderr, "window_bench: no window (%s)\n", window.FailureReason().c_str());
    return 2;
  }
  platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
  FirstPictureClock shown(window, start);
  platform::ComposedHost host(shown, console);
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
      "window %dx%d %s, renderer %s: %.2f s of CPU over a %.2f s paced run = %.1f%% of a core; "
      "scene "
      "at %.2f "
      "frames/s, longest gap %.1f ms\n",
      width, height, filter.c_str(), window.RendererName().c_str(), cpu, wall, 100 * cpu / wall,
      clock.Rate(), 1000 * clock.LongestGap());
  std::printf(
      "  during the scene %.1f voluntary wake-ups a second (all threads), at most %ld threads; "
      "peak resident %.1f MB; first picture on the screen %.0f ms after the start of main\n",
      clock.WakeUpsPerSecond(), clock.Threads(),
      static_cast<double>(StatusField("/proc/self/status", "VmHWM")) / 1024,
      1000 * shown.Seconds());
  return status;
}
