// The window's pixels on a real X server (an Xvfb the test starts): the title card and frame
// 150 presented in windows of 960x720 and 1920x1080, with the renderer SDL picks (OpenGL on
// Mesa's llvmpipe there) and with SDL's software renderer, read back from the server and
// compared by CRC-32 with the pictures this window has always drawn. Skipped without Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/display/sdl_window.h"
#include "platform/headless.h"
#include "runtime/program.h"

// Last: Xlib defines macros (None, Bool, Status) that the headers above must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Picture {
  std::array<std::uint8_t, runtime::kFramebufferBytes> pixels{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

// The title card and frame 150 of a headless run, the scroller's text drawn on the picture.
class Keep : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t) override {
    Picture* kept = frame == 0 ? &title : frame == 150 ? &scene : nullptr;
    if (kept == nullptr) return;
    std::copy(framebuffer.begin(), framebuffer.end(), kept->pixels.begin());
    std::copy(palette.begin(), palette.end(), kept->palette.begin());
  }
  void Finish() override {}
  Picture title;
  Picture scene;
};

// An Xvfb of 1920x1080 on a display number it chooses itself; stopped with the suite.
class WindowPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return;
    server = fork();
    if (server == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the test, however it ends
      dup2(displayPipe[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(displayPipe[1]);
    char number[16] = {};
    const ssize_t got = read(displayPipe[0], number, sizeof number - 1);
    close(displayPipe[0]);
    if (got > 0) display = ":" + std::string(number, number + got - 1);  // without the newline
  }
  static void TearDownTestSuite() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  static inline pid_t server = -1;
  static inline std::string display;
};

// The CRC-32 of the window's pixels as the server holds them, each as its 24 colour bits in
// blue, green, red order; 0 when no window of that size is shown.
unsigned long WindowCrc(Display* x, int width, int height) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  unsigned long crc = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && crc == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable || attributes.width != width ||
        attributes.height != height) {
      continue;
    }
    XImage* image = XGetImage(x, children[i], 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    crc = crc32(0, nullptr, 0);
    for (int y = 0; y < height; ++y) {
      for (int px = 0; px < width; ++px) {
        const unsigned long pixel = XGetPixel(image, px, y);
        row[static_cast<std::size_t>(px) * 3 + 0] = static_cast<std::uint8_t>(pixel);
        row[static_cast<std::size_t>(px) * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
        row[static_cast<std::size_t>(px) * 3 + 2] = static_cast<std::uint8_t>(pixel >> 16);
      }
      crc = crc32(crc, row.data(), static_cast<uInt>(row.size()));
    }
    XDestroyImage(image);
  }
  if (children != nullptr) XFree(children);
  return crc;
}

TEST_F(WindowPictures, TheTitleCardAndFrame150AsTheWindowHasAlwaysDrawnThem) {
  if (display.empty()) GTEST_SKIP() << "Xvfb is not installed";
  setenv("DISPLAY", display.c_str(), 1);
  Keep kept;
  {
    runtime::Settings settings;
    settings.paced = false;
    settings.sinks.push_back(&kept);
    platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
    platform::Headless headless;
    platform::ComposedHost host(headless, console);
    ASSERT_EQ(runtime::StartProgram(host, settings, intro::RunIntro), 0);
  }
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);

  // The CRCs of the pictures as the window drew them when it still made a renderer first and
  // then drew on the CPU, taken then and kept as text (the pictures cannot be made again
  // without that window): its scaling, its weights for each rasteriser and its bars must stay.
  struct Case {
    const char* renderDriver;  // SDL_RENDER_DRIVER; "" for SDL's choice
    int width;
    int height;
    unsigned long title;
    unsigned long scene;
  };
  const Case cases[] = {
      {"", 960, 720, 0xa87d7993, 0x74bafa6d},
      {"", 1920, 1080, 0x0f23dc7e, 0x6c0e5cc8},
      {"software", 960, 720, 0xb9adc301, 0xbb21f7b3},
      {"software", 1920, 1080, 0x6fe4c0a0, 0xe64cae1d},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SDL_RENDER_DRIVER=") + c.renderDriver + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    platform::display::SdlWindow window(c.width, c.height);
    ASSERT_TRUE(window.IsOpen()) << window.FailureReason();
    std::string failure;
    ASSERT_TRUE(window.EnterGraphicsMode(failure)) << failure;
    for (const auto& [picture, expected, name] : {std::tuple{&kept.title, c.title, "title card"},
                                                  std::tuple{&kept.scene, c.scene, "frame 150"}}) {
      runtime::Progress progress;
      window.Present(progress,
                     runtime::FramebufferView(picture->pixels.data(), picture->pixels.size()),
                     runtime::PaletteView(picture->palette.data(), picture->palette.size()));
      // The server shows what the window sent once it has taken its requests: looked at again
      // until it matches, for five seconds at most (a loaded machine may take its time).
      unsigned long crc = 0;
      for (int attempt = 0; attempt < 200; ++attempt) {
        window.SleepUntil(window.NowMicroseconds() + 25000);
        crc = WindowCrc(x, c.width, c.height);
        if (crc == expected) break;
      }
      char text[16];
      std::snprintf(text, sizeof text, "0x%08lx", crc);
      EXPECT_EQ(crc, expected) << name << ": " << text;
    }
  }
  unsetenv("SDL_RENDER_DRIVER");
  XCloseDisplay(x);
}

}  // namespace
