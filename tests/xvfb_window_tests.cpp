// The window on a real X server (Xvfb, with openbox as its window manager) driven by xdotool:
// Ctrl+F5 saves one of the run's pictures, Ctrl+F7 a GIF of them, Alt+Enter makes the window
// cover the screen, Ctrl+F6 cycles the filters, and none of those keys reaches the intro: the
// run still shows its title card and all 264 frames. The CRT look opens its window as large as
// it needs, or says why it cannot. In study mode the keys, a click and the wheel land on the frames
// they should, the title names the frame, and Ctrl+F5 saves only the intro's picture of it.
// Skipped where Xvfb, openbox or xdotool is not installed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "tests/program_command.h"
#include "tests/test_files.h"
#include "tests/video_decoding.h"
#include "tests/xvfb_script.h"

namespace {

using testing_support::Installed;

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "CRC-OF-PIXELS CRC-OF-6-BIT-PALETTE" as the checksum log writes them.
std::string Checksums(const std::vector<std::uint8_t>& indices,
                      const std::array<std::uint8_t, 768>& palette) {
  std::array<std::uint8_t, 768> dac{};
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(palette[i] >> 2);
  char text[32];
  std::snprintf(text, sizeof text, "%08lx %08lx",
                crc32(0, indices.data(), static_cast<uInt>(indices.size())),
                crc32(0, dac.data(), static_cast<uInt>(dac.size())));
  return text;
}

TEST(WindowUnderXvfb, HotkeysBelongToTheWindowAndNeverReachTheIntro) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  const testing_support::TemporaryDirectory scratch("xvfb-window");
  const fs::path& dir = scratch.path;
  fs::create_directories(dir / "cap");
  // 35 frames a second: the scene lasts 7.5 s, long enough for the keys on a slow machine. A
  // modifier pressed during the title card would end the card but leave no key either.
  std::ofstream(dir / "run.sh")
      << testing_support::XvfbScriptOpening(dir, "$intro $wm")
      << R"(# SDL's own renderer: the system's GL libraries leave allocations the sanitizer build reports.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
# SDL's D-Bus connection is never shut down: not a leak of ours.
echo 'leak:libdbus-1.so' > lsan.supp
export LSAN_OPTIONS=suppressions=$PWD/lsan.supp
openbox >/dev/null 2>&1 & wm=$!
sleep 1
)" << testing_support::EmulatorPrefix()
      << R"(")" << testing_support::ProgramPath()
      << R"(" --video=window --fps=35 --capture-dir=cap --checksums=run.crc >/dev/null 2>err.txt & intro=$!
for i in $(seq 600); do w=$(xdotool search --name '^vgaintro [0-9]' 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.1; done
xdotool getwindowname "$w" > title.txt
xdotool windowactivate --sync "$w"
sleep 2.5
xdotool key ctrl+F6 ctrl+F6 ctrl+F6
xdotool key ctrl+F5
xdotool key alt+Return
sleep 1
xdotool getwindowgeometry --shell "$w" > geometry.txt
xdotool key ctrl+F7
sleep 0.5
xdotool key ctrl+F7
wait $intro
echo $? > status.txt
)";
  ASSERT_EQ(std::system(("bash " + (dir / "run.sh").string()).c_str()), 0);

  EXPECT_EQ(Read(dir / "status.txt"), "0\n") << Read(dir / "err.txt");
  EXPECT_EQ(Read(dir / "title.txt"), "vgaintro " + std::string(INTRO_VERSION) + "\n");
  const std::vector<std::string> log = testing_support::ReadLines(dir / "run.crc");
  ASSERT_EQ(log.size(), 265u) << "every picture: no hotkey reached the keyboard buffer";
  std::set<std::string> pictures;
  for (const std::string& line : log) pictures.insert(line.substr(line.find(' ') + 1));

  const std::string geometry = Read(dir / "geometry.txt");
  EXPECT_NE(geometry.find("WIDTH=1280\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("HEIGHT=1024\n"), std::string::npos) << geometry;

  const std::string messages = Read(dir / "err.txt");
  EXPECT_NE(messages.find("vgaintro: saved cap/vgaintro-0001.png\n"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("vgaintro: saved cap/vgaintro-0002.gif\n"), std::string::npos)
      << messages;
  const tests::IndexedPng screenshot =
      tests::ReadIndexedPng((dir / "cap/vgaintro-0001.png").string());
  ASSERT_EQ(screenshot.error, "");
  // 4:3 as the window shows it: each VGA pixel a 5x6 block.
  ASSERT_EQ(screenshot.width, 1600);
  ASSERT_EQ(screenshot.height, 1200);
  std::vector<std::uint8_t> vga(64000);
  for (std::size_t i = 0; i < vga.size(); ++i)
    vga[i] = screenshot.indices[(i / 320 * 6) * 1600 + i % 320 * 5];
  EXPECT_TRUE(pictures.count(Checksums(vga, screenshot.palette))) << "one of the run's pictures";
  const tests::DecodedGif gif = tests::DecodeGif((dir / "cap/vgaintro-0002.gif").string());
  ASSERT_EQ(gif.error, "");
  EXPECT_GE(gif.pictures.size(), 5u) << "half a second of frames";
  for (const tests::GifPicture& picture : gif.pictures) {
    EXPECT_TRUE(pictures.count(Checksums(picture.indices, picture.palette)));
  }
}

TEST(WindowUnderXvfb, StudyKeysLandOnTheirFramesAndTheTitleNamesThem) {
  for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  const testing_support::TemporaryDirectory scratch("xvfb-study");
  const fs::path& dir = scratch.path;
  fs::create_directories(dir / "cap");
  // Each step: the keys (or pointer) for xdotool, then how the title they lead to must end; the
  // title seen (after the program's name) is written to titles.txt, one line a step.
  struct Step {
    const char* action;
    const char* title;
  };
  const Step steps[] = {
      {"key Right Right Right", "frame 10/264, paused"},
      {"key Left", "frame 9/264, paused"},
      {"key 1 2 0 Return", "frame 120/264, paused"},
      {"key Next", "frame 130/264, paused"},
      {"key Prior Prior", "frame 110/264, paused"},
      {"key g 4 5 Return", "frame 45/264, paused"},
      {"key End", "frame 264/264, paused"},
      {"key Home", "frame 0/264 title card, paused"},
      {"click 5", "frame 1/264, paused"},  // the wheel towards you steps forward
      {"click 4", "frame 0/264 title card, paused"},
      {"click 1", ", playing"},  // a click plays and pauses
      {"click 1", ", paused"},
      {"key 1 2 0 Return", "frame 120/264, paused"},
      {"key l", "frame 120/264, paused, loop"},
      {"key l", "frame 120/264, paused"},
  };
  std::ostringstream actions;
  for (const Step& step : steps) {
    actions << "xdotool " << step.action << "\n"
            << "for i in $(seq 50); do t=$(xdotool getwindowname \"$w\"); case $t in *'"
            << step.title << "') break;; esac; sleep 0.1; done\n"
            << "echo \"${t#* - }\" >> titles.txt\n";
  }
  std::ofstream(dir / "run.sh")
      << testing_support::XvfbScriptOpening(dir, "$intro $wm")
      << R"(export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
echo 'leak:libdbus-1.so' > lsan.supp
export LSAN_OPTIONS=suppressions=$PWD/lsan.supp
openbox >/dev/null 2>&1 & wm=$!
sleep 1
)" << testing_support::EmulatorPrefix()
      << R"(")" << INTRO_BINARY
      << R"(" --video=window --study --start=f7 --capture-dir=cap --verbose >/dev/null 2>err.txt & intro=$!
for i in $(seq 600); do w=$(xdotool search --name '^vgaintro [0-9]' 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.1; done
xdotool windowactivate --sync "$w"
xdotool mousemove --window "$w" 100 100
for i in $(seq 50); do t=$(xdotool getwindowname "$w"); case $t in *'frame 7/264, paused') break;; esac; sleep 0.1; done
echo "${t#* - }" > titles.txt
)" << actions.str()
      << R"(xdotool key ctrl+F5
sleep 0.5
xdotool key Escape
wait $intro
echo $? > status.txt
)";
  ASSERT_EQ(std::system(("bash " + (dir / "run.sh").string()).c_str()), 0);

  EXPECT_EQ(Read(dir / "status.txt"), "0\n") << Read(dir / "err.txt");
  const std::vector<std::string> titles = testing_support::ReadLines(dir / "titles.txt");
  ASSERT_EQ(titles.size(), std::size(steps) + 1);
  EXPECT_EQ(titles[0], "frame 7/264, paused") << "--start=f7";
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].action);
    EXPECT_TRUE(titles[i + 1].ends_with(steps[i].title)) << titles[i + 1];
    EXPECT_TRUE(titles[i + 1].starts_with("frame ")) << titles[i + 1];
  }
  // The screenshot holds frame 120's picture and palette exactly, and nothing of the counter.
  const std::vector<std::string> reference =
      testing_support::ReadLines(fs::path(INTRO_SOURCE_DIR) / "tests/expected/frames.crc");
  const tests::IndexedPng screenshot =
      tests::ReadIndexedPng((dir / "cap/vgaintro-0001.png").string());
  ASSERT_EQ(screenshot.error, "") << Read(dir / "err.txt");
  ASSERT_EQ(screenshot.width, 1600);  // 4:3, each VGA pixel 5 wide and 6 tall
  ASSERT_EQ(screenshot.height, 1200);
  std::vector<std::uint8_t> vga(320 * 200);
  for (std::size_t i = 0; i < vga.size(); ++i)
    vga[i] = screenshot.indices[(i / 320 * 6) * 1600 + i % 320 * 5];
  EXPECT_EQ("frame-0120 " + Checksums(vga, screenshot.palette), reference[120]);
  const std::string messages = Read(dir / "err.txt");
  EXPECT_NE(messages.find("seeks: "), std::string::npos) << messages;
  std::cout << messages;
}

// --filter=crt: on a 1920x1080 screen the window opens 1440x1080 and draws the look; on
// 1366x768 it opens as large as the screen allows and says that the look needs 800 lines.
TEST(WindowUnderXvfb, TheCrtLookOpensLargeEnoughOrSaysWhyNot) {
  for (const char* program : {"Xvfb", "xdotool"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  struct Case {
    const char* screen;
    const char* geometry;
    const char* message;
  };
  const Case cases[] = {
      {"1920x1080", "WIDTH=1440\nHEIGHT=1080\n",
       "vgaintro: the CRT look at 1080 lines, 2 pixels a scanline\n"},
      {"1366x768", "HEIGHT=768\n",
       "vgaintro: the screen leaves room for 768 picture lines, and the CRT look needs 800; the "
       "picture is sharp until the window is larger\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const testing_support::TemporaryDirectory scratch("xvfb-crt");
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "run.sh")
        << R"(set -u
cd ")" << dir.string()
        << R"("
Xvfb -displayfd 3 -screen 0 )"
        << c.screen << R"(x24 -nolisten tcp 3>display.txt 2>xvfb.log & xvfb=$!
trap 'kill $intro $xvfb 2>/dev/null' EXIT
for i in $(seq 600); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(cat display.txt)
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
echo 'leak:libdbus-1.so' > lsan.supp
export LSAN_OPTIONS=suppressions=$PWD/lsan.supp
)" << testing_support::EmulatorPrefix()
        << R"(")" << INTRO_BINARY
        << R"(" --video=window --filter=crt --verbose --fps=35 </dev/null >/dev/null 2>err.txt & intro=$!
for i in $(seq 600); do w=$(xdotool search --name '^vgaintro [0-9]' 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.1; done
sleep 0.5
xdotool getwindowgeometry --shell "$w" > geometry.txt
kill -TERM $intro
wait $intro
echo $? > status.txt
)";
    ASSERT_EQ(std::system(("bash " + (dir / "run.sh").string()).c_str()), 0);
    EXPECT_EQ(Read(dir / "status.txt"), "0\n") << Read(dir / "err.txt");
    const std::string geometry = Read(dir / "geometry.txt");
    EXPECT_NE(geometry.find(c.geometry), std::string::npos) << geometry;
    const std::string messages = Read(dir / "err.txt");
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
}

}  // namespace
