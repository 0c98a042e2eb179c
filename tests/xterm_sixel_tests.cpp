// The sixel picture on a real terminal: Debian's xterm in VT340 mode with 256 colour registers
// and window ops allowed, on Xvfb, playing the intro. Screenshots of the xterm window during
// the scene must show one of the run's pictures, enlarged, within 2 levels in 99% of its
// pixels. Skipped where Xvfb, xterm, xdotool or ImageMagick's import is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/pixel_picture.h"
#include "platform/terminal/sixel_encoder.h"
#include "tests/enlarged_picture.h"
#include "tests/headless_pictures.h"
#include "tests/program_command.h"
#include "tests/test_files.h"
#include "tests/xvfb_script.h"

namespace {

using testing_support::Installed;

namespace fs = std::filesystem;
using testing_terminal::HeadlessPictures;
using testing_terminal::Picture;

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
    return static_cast<std::uint32_t>(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
  }
};

// A binary PPM (P6, 8 bits) as ImageMagick writes it.
Screenshot ReadPpm(const fs::path& path) {
  Screenshot shot;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> shot.width >> shot.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255 || shot.width <= 0 || shot.height <= 0) return {};
  shot.rgb.resize(static_cast<std::size_t>(shot.width * shot.height * 3));
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  if (!in) return {};
  return shot;
}

// The share of the picture's pixels that the screenshot shows within 2 levels, with the
// picture's upper left corner at (left, top) of the screenshot.
double Agreement(const Screenshot& shot, const Picture& picture, int left, int top, int width,
                 int height) {
  if (left < 0 || top < 0 || left + width > shot.width || top + height > shot.height) return 0;
  int agree = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      agree += testing_terminal::WithinLevels(
                   shot.At(left + x, top + y),
                   testing_terminal::EnlargedPixel(picture, x, y, width, height), 2)
                   ? 1
                   : 0;
    }
  }
  return static_cast<double>(agree) / (width * height);
}

TEST(XtermSixel, TheWindowShowsTheFramesPictureAtTwoSizes) {
  for (const char* program : {"Xvfb", "xterm", "xdotool", "import"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  struct Case {
    int columns, rows;
    int pictureWidth;  // with xterm's 6x13 font, less the spare row
  };
  for (const Case& c : {Case{100, 40, 320}, Case{120, 45, 640}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const testing_support::TemporaryDirectory scratch("xterm-sixel");
    const fs::path& dir = scratch.path;
    // Ten frames a second: a frame stays 100 ms, long enough for a screenshot of it whole.
    // The title card's pause is 2 s; the screenshots come during the scene.
    std::ofstream(dir / "run.sh")
        << testing_support::XvfbScriptOpening(dir, "$xterm")
        << R"(xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*allowWindowOps: true' \
  -geometry )"
        << c.columns << "x" << c.rows << R"( -e sh -c 'exec 3<&0; )"
        << testing_support::EmulatorPrefix() << INTRO_BINARY
        << R"( --video=terminal --fps=10 <&3 3<&- & echo $! > intro.pid; wait $!; echo $? > status.txt' & xterm=$!
for i in $(seq 600); do w=$(xdotool search --class xterm 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.1; done
xdotool getwindowgeometry --shell "$w" > geometry.txt
sleep 3.5
for n in 1 2 3 4 5 6; do timeout 10 import -depth 8 -window "$w" shot$n.ppm; sleep 0.25; done
kill -TERM $(cat intro.pid)
wait $xterm
)";
    ASSERT_EQ(std::system(("bash " + (dir / "run.sh").string()).c_str()), 0);
    std::ifstream status(dir / "status.txt");
    int exitStatus = -1;
    status >> exitStatus;
    EXPECT_EQ(exitStatus, 0) << "the intro in xterm, ended by SIGTERM";

    // Where the picture is: xterm's 2-pixel border, then the cells.
    const Screenshot first = ReadPpm(dir / "shot1.ppm");
    ASSERT_GT(first.width, 0);
    const int cellWidth = (first.width - 4) / c.columns, cellHeight = (first.height - 4) / c.rows;
    const platform::terminal::PixelLayout layout = platform::terminal::FitPixels(
        c.columns, c.rows, cellWidth, cellHeight, platform::terminal::SixelEncoder::kSpareRows,
        platform::terminal::SixelEncoder::kMaxScale);
    ASSERT_EQ(layout.width, c.pictureWidth) << "cells of " << cellWidth << "x" << cellHeight;
    const int left = 2 + layout.left * cellWidth, top = 2 + layout.top * cellHeight;

    // Each screenshot against every picture of the run: the best must agree in 99%.
    double best = 0;
    for (int n = 1; n <= 6; ++n) {
      const Screenshot shot = ReadPpm(dir / ("shot" + std::to_string(n) + ".ppm"));
      ASSERT_EQ(shot.width, first.width);
      double shotBest = 0;
      std::size_t which = 0;
      for (std::size_t i = 1; i < HeadlessPictures().size(); ++i) {
        const double agreement =
            Agreement(shot, HeadlessPictures()[i], left, top, layout.width, layout.height);
        if (agreement > shotBest) {
          shotBest = agreement;
          which = i;
        }
      }
      std::printf("%dx%d, screenshot %d: frame %zu, %.4f of the pixels within 2 levels\n",
                  c.columns, c.rows, n, which, shotBest);
      best = std::max(best, shotBest);
    }
    EXPECT_GE(best, 0.99);
  }
}

}  // namespace
