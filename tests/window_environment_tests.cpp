// The window as a user's environment can break it: SDL_VIDEODRIVER empty or naming a driver
// that shows nothing, and another X client destroying the window or its connection (on a
// private Xvfb server). The run falls back or ends normally, with one line saying why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/run_helpers.h"
#include "tests/test_files.h"

// Last: Xlib's macros (None, Bool, Status) would otherwise rewrite the headers above.
#include <X11/Xlib.h>

namespace {

using testing_support::ReadLines;
using testing_support::RunIntroProgram;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TemporaryDirectory;

// No real display can be reached: whatever driver is tried must fail or be one of SDL's own.
RunOptions WithoutAnyDisplay(const std::string& videoDriver) {
  RunOptions options;
  options.environment = {"DISPLAY", "WAYLAND_DISPLAY", videoDriver, "SDL_RENDER_DRIVER=software",
                         "SDL_FRAMEBUFFER_ACCELERATION=0"};
  return options;
}

TEST(VideoDriver, AnEmptyOrInvisibleDriverIsNoDisplayUnlessTheWindowIsAskedFor) {
  const TemporaryDirectory directory("window-driver");
  const std::string log = (directory / "log.txt").string();
  struct Case {
    const char* driver;
    std::vector<std::string> arguments;
    std::string message;  // the start of standard error; empty for none
  };
  const Case cases[] = {
      {"SDL_VIDEODRIVER=", {}, "vgaintro: no display (x11 not available"},
      {"SDL_VIDEODRIVER=offscreen",
       {},
       "vgaintro: no display (SDL_VIDEODRIVER=offscreen shows nothing on a screen)"},
      {"SDL_VIDEODRIVER=dummy",
       {},
       "vgaintro: no display (SDL_VIDEODRIVER=dummy shows nothing on a screen)"},
      {"SDL_VIDEODRIVER=Offscreen",
       {},
       "vgaintro: no display (SDL_VIDEODRIVER=Offscreen shows nothing on a screen)"},
      {"SDL_VIDEODRIVER=offscreen", {"--video=window"}, ""},  // on purpose: tests use it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + (c.arguments.empty() ? "" : " --video=window"));
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--unpaced", "--quiet", "--checksums=" + log});
    const RunResult result = RunIntroProgram(arguments, WithoutAnyDisplay(c.driver));
    EXPECT_EQ(result.status, 0) << result.standardError;
    if (c.message.empty()) {
      EXPECT_EQ(result.standardError, "");
    } else {
      EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u) << result.standardError;
      EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
    }
    EXPECT_EQ(ReadLines(log).size(), 265u);
  }
}

// A private X server for one test: Xvfb on the first free display number, which it reports.
class PrivateXServer {
 public:
  PrivateXServer() {
    int report[2];
    if (::pipe(report) != 0) return;
    server = ::fork();
    if (server == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however the test ends
      ::close(report[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(report[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(report[1]);
    // The number and its line end come in two writes; a server that finds the pipe closed
    // before the second one ends at once, so the whole line is read.
    std::string line;
    char byte = 0;
    while (line.size() < 16 && ::read(report[0], &byte, 1) == 1 && byte != '\n') line += byte;
    ::close(report[0]);
    if (byte == '\n' && !line.empty()) name = ":" + line;
  }
  ~PrivateXServer() {
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Running() const { return !name.empty(); }
  bool StillRunning() const { return server > 0 && ::waitpid(server, nullptr, WNOHANG) == 0; }
  // A connection, tried for a few seconds: the number is reported before every listener is up.
  Display* Connect() const {
    for (int attempt = 0; attempt < 250; ++attempt) {
      if (Display* display = XOpenDisplay(name.c_str())) return display;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }
  std::string name;  // ":N"

 private:
  pid_t server = -1;
};

// The test's own X errors (a window already gone) are counted, not fatal.
int testErrors = 0;
int CountError(Display*, XErrorEvent*) {
  ++testErrors;
  return 0;
}

// The top-level window titled "vgaintro ...", waited for; 0 when none appears.
Window FindIntroWindow(Display* display) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
          if (std::strncmp(title, "vgaintro", 8) == 0) found = children[i];  // "vgaintro 1.0.0"
          XFree(title);
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST(X11Window, AWindowDestroyedByAnotherClientEndsTheRunNormally) {
  const PrivateXServer server;
  if (!server.Running())
    GTEST_SKIP() << "Xvfb is not available (the CI step 55-window-x11.sh installs it)";
  const TemporaryDirectory directory("window-x11");
  const std::string log = (directory / "log.txt").string();
  for (const bool killClient : {false, true}) {
    SCOPED_TRACE(killClient ? "xkill: the client's connection is closed" : "XDestroyWindow");
    Display* display = server.Connect();
    ASSERT_NE(display, nullptr) << "X server " << server.name
                                << (server.StillRunning() ? " running" : " gone");
    XSetErrorHandler(CountError);
    testErrors = -1;  // until the window is found
    RunOptions options;
    // On a real X server SDL loads GL and D-Bus, whose allocations the sanitizer build's leak
    // checker would report; the program's own memory is checked headless, under valgrind.
    options.environment = {"DISPLAY=" + server.name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                           "ASAN_OPTIONS=detect_leaks=0"};
    options.timeoutMilliseconds = 30'000;
    // The intro's first text comes once the window is open with its renderer (the display is
    // made before the run starts; SDL may make the window anew for its renderer), so the window
    // found then is the one the run keeps. A fixed delay could fall inside that opening.
    const std::filesystem::path output = directory / (killClient ? "kill.txt" : "destroy.txt");
    options.outputFile = output.string();
    std::thread destroyer([&] {
      for (int wait = 0; wait < 2000; ++wait) {
        std::error_code error;
        if (std::filesystem::file_size(output, error) > 0 && !error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const Window window = FindIntroWindow(display);
      if (window == 0) return;
      XSync(display, False);
      testErrors = 0;  // those of the search (a window gone between listing and naming) aside
      if (killClient) {
        XKillClient(display, window);
      } else {
        XDestroyWindow(display, window);
      }
      XSync(display, False);
    });
    const RunResult result =
        RunIntroProgram({"--video=window", "--quiet", "--checksums=" + log}, options);
    ASSERT_TRUE(server.StillRunning()) << "the X server ended during the run";
    destroyer.join();
    XCloseDisplay(display);
    EXPECT_EQ(testErrors, 0) << "the window was found and was there to be destroyed";
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.standardError,
              "vgaintro: the window was closed by another program; the run ends\n");
    EXPECT_GE(ReadLines(log).size(), 1u) << "the log of a normal end is kept";
  }
}

}  // namespace
