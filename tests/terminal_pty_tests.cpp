// The terminal display driven through a pseudo-terminal, as a user's shell would run it: the
// program in its own process group in the foreground, the test reading what it writes and
// typing keys. What the terminal shows is compared cell by cell with the pictures of a headless
// run, and the terminal's settings after every kind of end with those before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/dac_colour.h"
#include "platform/terminal/graphics_probe.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_picture.h"
#include "runtime/pc.h"
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "runtime/screen.h"
#include "tests/enlarged_picture.h"
#include "tests/headless_pictures.h"
#include "tests/program_command.h"
#include "tests/pty_run.h"
#include "tests/terminal_emulator.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using platform::terminal::CellColours;
using platform::terminal::ColourDepth;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 80;
constexpr int kRows = 24;

using testing_terminal::HeadlessPictures;
using testing_terminal::Picture;

// The cells that differ between the terminal and the screen of a picture, as a message.
std::string Mismatches(const testing_terminal::Emulator& terminal, const Picture& picture,
                       ColourDepth depth, int columns = kColumns, int rows = kRows) {
  platform::terminal::TerminalPicture expected(depth);
  expected.Resize(columns, rows);
  const auto screen = expected.Compose(runtime::FramebufferView(picture.framebuffer),
                                       runtime::PaletteView(picture.palette));
  std::string message;
  int count = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const CellColours want = screen[static_cast<std::size_t>(y * columns + x)];
      if (terminal.At(x, y) == want) continue;
      if (++count <= 5) message += " cell " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells differ:" + message;
}

using testing_support::PtyRun;

// What the terminal shows after all the run has written so far.
testing_terminal::Emulator Screen(const PtyRun& run, int columns = kColumns, int rows = kRows) {
  testing_terminal::Emulator terminal(columns, rows, false);
  terminal.Feed(run.Output());
  return terminal;
}

// The intro program itself, with these arguments and COLORTERM.
std::function<int()> Intro(std::vector<std::string> arguments, const char* colorterm = "truecolor",
                           const char* videoDriver = nullptr) {
  return [arguments, colorterm, videoDriver] {
    if (videoDriver != nullptr) ::setenv("SDL_VIDEODRIVER", videoDriver, 1);
    if (colorterm != nullptr) {
      ::setenv("COLORTERM", colorterm, 1);
    } else {
      ::unsetenv("COLORTERM");
    }
    return testing_support::ExecProgram(arguments);
  };
}

constexpr std::string_view kLeave = "\x1B[0m\x1B[?25h\x1B[?1049l";

void ExpectRestored(const PtyRun& run, int columns = kColumns, int rows = kRows) {
  EXPECT_TRUE(run.SettingsAsBefore()) << "the terminal's settings differ from those before the run";
  const testing_terminal::Emulator screen = Screen(run, columns, rows);
  EXPECT_FALSE(screen.alternateScreen);
  EXPECT_FALSE(screen.cursorHidden);
  EXPECT_NE(run.Output().rfind(kLeave), std::string::npos);
  EXPECT_TRUE(screen.errors.empty()) << screen.errors.front();
}

// What the terminal showed just before the run left the picture: its last frame.
testing_terminal::Emulator LastPicture(const PtyRun& run, int columns = kColumns,
                                       int rows = kRows) {
  const std::size_t leave = run.Output().rfind(kLeave);
  EXPECT_NE(leave, std::string::npos) << "the picture was never left";
  testing_terminal::Emulator last(columns, rows, false);
  last.Feed(std::string_view(run.Output()).substr(0, leave));
  return last;
}

// Reads until the title card is on the screen: the program is in raw mode on the alternate
// screen with its handlers in place, and inside the title pause. Waiting for that, not for a
// fixed quiet spell, keeps keys and signals from coming too early or too late on a loaded
// machine.
void ReadUntilTheTitleCard(PtyRun& run, ColourDepth depth = ColourDepth::kTrueColour) {
  EXPECT_TRUE(run.ReadUntil([&] {
    return Mismatches(Screen(run), HeadlessPictures()[0], depth).empty();
  })) << "the title card was not drawn";
}

TEST(TerminalRun, TitleCardThenAKeyEndsTheRunAfterOneFrame) {
  struct Case {
    const char* colorterm;
    ColourDepth depth;
  };
  for (const Case& c :
       {Case{"truecolor", ColourDepth::kTrueColour}, Case{nullptr, ColourDepth::kXterm256}}) {
    SCOPED_TRACE(c.colorterm == nullptr ? "256 colours" : "24-bit");
    // Ten frames per second: the byte budget then holds a whole 80x24 frame.
    PtyRun run(Intro({"--video=terminal", "--fps=10"}, c.colorterm));
    // The key goes as soon as the title card is drawn, well inside its two-second pause.
    ReadUntilTheTitleCard(run, c.depth);
    testing_terminal::Emulator screen = Screen(run);
    EXPECT_TRUE(screen.alternateScreen);
    EXPECT_TRUE(screen.cursorHidden);
    EXPECT_EQ(Mismatches(screen, HeadlessPictures()[0], c.depth), "") << "the title card";

    // A key during the title pause ends it, and the run ends after the first frame.
    run.Type("x");
    EXPECT_EQ(run.ReadUntilExit(), 0);
    EXPECT_EQ(Mismatches(LastPicture(run), HeadlessPictures()[1], c.depth), "") << "frame 1";
    ExpectRestored(run);
  }
}

// The pixels of a picture that differ from a terminal of 320x100 cells, which shows every pixel:
// a cell's upper half is the pixel of an even row, its lower half the one below, each in its
// palette entry's colour as the DAC widens it to 8 bits. Compared with the framebuffer itself,
// not with the display's own scaling.
std::string PixelMismatches(const testing_terminal::Emulator& terminal, const Picture& picture) {
  const auto colour = [&picture](int x, int y) {
    const std::size_t entry =
        picture.framebuffer[static_cast<std::size_t>(y * runtime::kScreenWidth + x)] * 3u;
    std::uint32_t rgb = 0;
    for (std::size_t c = 0; c < 3; ++c)
      rgb = rgb << 8 | platform::WidenComponent(picture.palette[entry + c]);
    return rgb;
  };
  std::string message;
  int count = 0;
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      const CellColours cell = terminal.At(x, y / 2);
      if ((y % 2 == 0 ? cell.upper : cell.lower) == colour(x, y)) continue;
      if (++count <= 5) message += " pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ:" + message;
}

TEST(TerminalRun, BigEnoughEveryPixelOfTheFramebufferIsShown) {
  constexpr int kColumns320 = runtime::kScreenWidth, kRows100 = runtime::kScreenHeight / 2;
  // One frame a second: the budget of a frame then holds the whole picture at this size.
  PtyRun run(Intro({"--video=terminal", "--fps=1"}), kColumns320, kRows100);
  // The key goes as soon as the title card is drawn, inside its pause.
  run.ReadUntil([&] {
    return PixelMismatches(Screen(run, kColumns320, kRows100), HeadlessPictures()[0]).empty();
  });
  EXPECT_EQ(PixelMismatches(Screen(run, kColumns320, kRows100), HeadlessPictures()[0]), "")
      << "the title card";

  run.Type("x");
  EXPECT_EQ(run.ReadUntilExit(), 0);
  const testing_terminal::Emulator last = LastPicture(run, kColumns320, kRows100);
  EXPECT_TRUE(last.errors.empty()) << last.errors.front();
  EXPECT_EQ(PixelMismatches(last, HeadlessPictures()[1]), "") << "frame 1";
  ExpectRestored(run, kColumns320, kRows100);
}

TEST(TerminalRun, AnEnormousTerminalGetsThePictureAtMostPixelForPixel) {
  // A pty may report up to 65535x65535 cells. The picture is never more than 320x100 cells and
  // the screen kept is at most 640x200, so the run fits in a modest memory limit (not under the
  // address sanitizer, whose shadow memory no such limit leaves room for) and shows the title
  // card pixel for pixel in those first cells, also after a resize from or to such a size.
  constexpr int kHuge = 65535;
  struct Case {
    const char* name;
    int columns, rows;                // at the start
    int resizedColumns, resizedRows;  // during the title card; 0: no resize
  };
  const Case cases[] = {
      {"from the start", kHuge, kHuge, 0, 0},
      {"grown to it", kColumns, kRows, kHuge, kHuge},
      {"very wide", kHuge, kRows, 0, 0},
      {"shrunk from it", kHuge, kHuge, 120, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::function<int()> intro = Intro({"--video=terminal", "--fps=1"});
    PtyRun run(
        [intro] {
#ifndef INTRO_UNDER_ASAN
          const struct rlimit memory { 512ul << 20, 512ul << 20 };
          ::setrlimit(RLIMIT_AS, &memory);
#endif
          return intro();
        },
        c.columns, c.rows);
    // What the terminal shows, in its cells up to the most that are kept, from the start or,
    // after a resize, from the bytes that follow it.
    int columns = std::min(c.columns, platform::terminal::kMostColumns);
    int rows = std::min(c.rows, platform::terminal::kMostRows);
    std::size_t from = 0;
    const auto shown = [&] {
      testing_terminal::Emulator screen(columns, rows, from != 0);
      screen.Feed(std::string_view(run.Output()).substr(from));
      return Mismatches(screen, HeadlessPictures()[0], ColourDepth::kTrueColour, columns, rows);
    };
    if (c.resizedColumns > 0) {
      EXPECT_TRUE(run.ReadUntil([&] { return shown().empty(); })) << shown();
      from = run.Output().size();
      run.Resize(c.resizedColumns, c.resizedRows);
      columns = std::min(c.resizedColumns, platform::terminal::kMostColumns);
      rows = std::min(c.resizedRows, platform::terminal::kMostRows);
    }
    EXPECT_TRUE(run.ReadUntil([&] { return shown().empty(); })) << shown();
    run.Type("x");
    EXPECT_EQ(run.ReadUntilExit(), 0);
    // The whole output, in cells enough for the larger of the two sizes.
    ExpectRestored(
        run, std::min(std::max(c.columns, c.resizedColumns), platform::terminal::kMostColumns),
        std::min(std::max(c.rows, c.resizedRows), platform::terminal::kMostRows));
  }
}

TEST(TerminalRun, TheDefaultWithoutAWindowInATerminal) {
  PtyRun run(Intro({"--fps=10"}, "truecolor", "nonexistent"));
  ReadUntilTheTitleCard(run);
  const testing_terminal::Emulator screen = Screen(run);
  EXPECT_EQ(screen.mainScreenText.find("vgaintro: no display ("), 0u)
      << screen.mainScreenText;  // the first text on the terminal
  EXPECT_NE(screen.mainScreenText.find("); playing in the terminal (--video=terminal)\r\n"),
            std::string::npos);
  EXPECT_TRUE(screen.alternateScreen);
  EXPECT_EQ(Mismatches(screen, HeadlessPictures()[0], ColourDepth::kTrueColour), "");
  run.Type("\x1B");  // Esc, alone
  EXPECT_EQ(run.ReadUntilExit(), 0);
  ExpectRestored(run);
}

TEST(TerminalRun, ADumbTerminalIsNotDrawnInByDefault) {
  // Without a window, the default plays in the terminal unless TERM says it is dumb; then it
  // runs without a display, as without a terminal. --video=terminal draws in it all the same,
  // and an unset TERM is taken as a terminal that takes the escapes.
  struct Case {
    const char* term;  // nullptr: unset
    std::vector<std::string> arguments;
    bool drawn;
  };
  const Case cases[] = {
      {"dumb", {"--fps=10"}, false},
      {"dumb", {"--fps=10", "--video=terminal"}, true},
      {nullptr, {"--fps=10"}, true},
      {"xterm-256color", {"--fps=10"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term == nullptr ? "TERM unset" : c.term) + " " + c.arguments.back());
    const std::function<int()> intro = Intro(c.arguments, "truecolor", "nonexistent");
    const char* term = c.term;
    PtyRun run([intro, term] {
      if (term == nullptr) {
        ::unsetenv("TERM");
      } else {
        ::setenv("TERM", term, 1);
      }
      return intro();
    });
    if (c.drawn) {
      ReadUntilTheTitleCard(run);
      run.Type("x");
    }
    EXPECT_EQ(run.ReadUntilExit(), 0);
    const std::string& output = run.Output();
    EXPECT_EQ(output.find("\x1B[?1049h") != std::string::npos, c.drawn);
    if (c.drawn) ExpectRestored(run);
    EXPECT_TRUE(run.SettingsAsBefore());
    if (!c.drawn) {
      EXPECT_NE(output.find("); running without one (--video=none)\r\n"), std::string::npos)
          << output.substr(0, 200);
    }
  }
}

TEST(TerminalRun, ScriptedKeyEndsTheRunAfterItsFrame) {
  // A key during frame 12 ends the run after frame 12: the last picture is frame 12's.
  PtyRun run(Intro({"--video=terminal", "--fps=10", "--press=q@f12"}));
  EXPECT_EQ(run.ReadUntilExit(), 0);
  EXPECT_EQ(Mismatches(LastPicture(run), HeadlessPictures()[12], ColourDepth::kTrueColour), "");
  ExpectRestored(run);
}

TEST(TerminalRun, ATerminalThatStopsReadingDoesNotHoldUpTheRun) {
  // Nothing is read: the terminal's buffer fills within the first frames. Frames are skipped
  // instead of waiting, so the run (the title pause and 264 frames, unpaced) still ends in
  // about its own time, and the settings are restored all the same.
  PtyRun run(Intro({"--video=terminal", "--unpaced"}));
  const auto start = Clock::now();
  EXPECT_EQ(run.WaitExitWithoutReading(std::chrono::seconds(15)), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(run.SettingsAsBefore());
}

TEST(TerminalRun, SignalsEndTheRunAndRestoreTheTerminal) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    PtyRun run(Intro({"--video=terminal"}));
    ReadUntilTheTitleCard(run);
    run.Signal(signal);
    EXPECT_EQ(run.ReadUntilExit(), 0);
    ExpectRestored(run);
  }
}

TEST(TerminalRun, EveryOtherEndingSignalPutsTheTerminalBackThenEndsTheRun) {
  // Each signal that ends a process by default: the terminal is restored and the pending log
  // removed before the signal ends the run, as the shell's status (128 + the signal) says.
  const fs::path directory =
      fs::temp_directory_path() / ("terminal-signals-" + std::to_string(::getpid()));
  for (const int signal :
       {SIGUSR1, SIGUSR2, SIGQUIT, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN + 3}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const std::function<int()> intro =
        Intro({"--video=terminal", "--checksums=" + (directory / "log.txt").string()});
    PtyRun run([intro] {
      const struct rlimit noCore { 0, 0 };
      ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT and SIGXCPU leave no core behind
      return intro();
    });
    ReadUntilTheTitleCard(run);
    run.Signal(signal);
    EXPECT_EQ(run.ReadUntilExit(), 128 + signal);
    ExpectRestored(run);
    EXPECT_EQ(testing_support::TemporariesUnder(directory), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(directory / "log.txt"));
  }
  fs::remove_all(directory);
}

TEST(TerminalRun, AFileSizeLimitEndsTheRunWithItsMessageAfterThePicture) {
  // Under ulimit -f the first frame does not fit: the write fails rather than SIGXFSZ ending
  // the run, the terminal is put back, the reason follows, and the frames go with the directory.
  const fs::path directory =
      fs::temp_directory_path() / ("terminal-file-size-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  const std::function<int()> intro =
      Intro({"--video=terminal", "--frames=" + (directory / "frames").string()});
  PtyRun run([intro] {
    const struct rlimit limit { 1024, 1024 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return intro();
  });
  EXPECT_EQ(run.ReadUntilExit(), 2);
  ExpectRestored(run);
  const testing_terminal::Emulator screen = Screen(run);
  EXPECT_NE(screen.mainScreenText.find("vgaintro: cannot write frame '" + directory.string() +
                                       "/frames/title.png': File too large"),
            std::string::npos)
      << screen.mainScreenText;
  EXPECT_FALSE(fs::exists(directory));
  fs::remove_all(directory);
}

TEST(TerminalRun, TheProgressLineShowsTheNameEscaped) {
  // An MP4 made unseen shows its progress on the terminal; a name with an escape sequence in
  // it is shown as \x1b..., and the sequence never reaches the terminal.
  const fs::path directory =
      fs::temp_directory_path() / ("terminal-progress-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  PtyRun run(Intro({"--video=none", "--record=" + (directory / "a\x1B[2Jb.mp4").string()}));
  EXPECT_EQ(run.ReadUntilExit(std::chrono::seconds(60)), 0);
  EXPECT_NE(run.Output().find("vgaintro: recording " + directory.string() + "/a\\x1b[2Jb.mp4: "),
            std::string::npos)
      << run.Output().substr(0, 200);
  EXPECT_EQ(run.Output().find("\x1B[2J"), std::string::npos);
  fs::remove_all(directory);
}

TEST(TerminalRun, CtrlCTypedEndsTheRun) {
  PtyRun run(Intro({"--video=terminal"}));
  ReadUntilTheTitleCard(run);
  run.Type("\x03");
  EXPECT_EQ(run.ReadUntilExit(), 0);
  ExpectRestored(run);
}

TEST(TerminalRun, CtrlZRestoresTheTerminalAndContinuingRedraws) {
  PtyRun run(Intro({"--video=terminal", "--fps=10"}));
  ReadUntilTheTitleCard(run);
  run.Signal(SIGTSTP);
  ASSERT_TRUE(run.WaitStopped());
  run.ReadUntilQuiet(std::chrono::milliseconds(100));
  EXPECT_TRUE(run.SettingsAsBefore()) << "stopped with the terminal in raw mode";
  EXPECT_FALSE(Screen(run).alternateScreen);
  const std::size_t stoppedAt = run.Output().size();

  run.Signal(SIGCONT);
  run.ReadUntilQuiet(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.SettingsAsBefore()) << "raw mode again";
  EXPECT_TRUE(Screen(run).alternateScreen);
  // The whole picture is drawn again, not only what changed.
  testing_terminal::Emulator redrawn(kColumns, kRows, false);
  redrawn.Feed(std::string_view(run.Output()).substr(stoppedAt));
  EXPECT_TRUE(redrawn.alternateScreen);
  EXPECT_EQ(Mismatches(redrawn, HeadlessPictures()[0], ColourDepth::kTrueColour), "");
  run.Signal(SIGTERM);
  EXPECT_EQ(run.ReadUntilExit(), 0);
  ExpectRestored(run);
}

TEST(TerminalRun, AResizeRedrawsAtTheNewSize) {
  PtyRun run(Intro({"--video=terminal", "--fps=10"}));
  ReadUntilTheTitleCard(run);
  const std::size_t resizedAt = run.Output().size();
  run.Resize(120, 40);  // larger, so the bytes before the resize fit it as well
  run.ReadUntilQuiet(std::chrono::milliseconds(300));
  testing_terminal::Emulator resized(120, 40);
  resized.Feed(std::string_view(run.Output()).substr(resizedAt));
  EXPECT_TRUE(resized.errors.empty()) << resized.errors.front();
  EXPECT_EQ(Mismatches(resized, HeadlessPictures()[0], ColourDepth::kTrueColour, 120, 40), "");
  run.Signal(SIGTERM);
  EXPECT_EQ(run.ReadUntilExit(), 0);
  ExpectRestored(run, 120, 40);
}

TEST(TerminalRun, ALostOutputEndsTheRunWithItsMessageAfterThePicture) {
  // The frames' directory goes away while the title card is up: the first frame cannot be
  // written, and the run ends with the reason, which is shown once the picture is gone.
  const fs::path directory =
      fs::temp_directory_path() / ("terminal-lost-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  PtyRun run(Intro({"--video=terminal", "--frames=" + directory.string()}));
  ReadUntilTheTitleCard(run);
  fs::remove_all(directory);
  EXPECT_EQ(run.ReadUntilExit(), 2);
  ExpectRestored(run);
  const testing_terminal::Emulator screen = Screen(run);
  EXPECT_NE(screen.mainScreenText.find("vgaintro: cannot write"), std::string::npos)
      << screen.mainScreenText;
  fs::remove_all(directory);
}

// A run-time error in graphics mode, in the job's own process: the display, the console and the
// program as app/main.cpp puts them together.
void OverflowOnTheGraphicsScreen(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  runtime::RaiseRunError(runtime::kOverflow);
}

int RunWithAnError() {
  platform::console::ProcessConsole console;
  platform::terminal::DisplaySettings settings;
  platform::terminal::TerminalDisplay display(settings);
  platform::terminal::TerminalConsole terminalConsole(console, display);
  platform::ComposedHost host(display, terminalConsole);
  return runtime::StartProgram(host, runtime::Settings{}, OverflowOnTheGraphicsScreen);
}

void CrashOnTheGraphicsScreen(runtime::Pc& pc) {
  pc.screen.SetScreenMode(13);
  pc.Present(runtime::Moment::kTitlePause);
  std::abort();
}

int RunToACrash() {
  platform::console::ProcessConsole console;
  platform::terminal::TerminalDisplay display(platform::terminal::DisplaySettings{});
  platform::ComposedHost host(display, console);
  return runtime::StartProgram(host, runtime::Settings{}, CrashOnTheGraphicsScreen);
}

TEST(TerminalRun, ACrashStillRestoresTheTerminal) {
  PtyRun run(RunToACrash);
  EXPECT_EQ(run.ReadUntilExit(), 128 + SIGABRT);
  ExpectRestored(run);
}

TEST(TerminalRun, RunTimeErrorReportAndPromptOnThePictureThenInTheTerminal) {
  PtyRun run(RunWithAnError);
  run.ReadUntilQuiet(std::chrono::milliseconds(500));
  const testing_terminal::Emulator prompt = Screen(run);
  EXPECT_TRUE(prompt.alternateScreen) << "waiting for the key on the picture";
  int lit = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) lit += prompt.At(x, y) != CellColours{0, 0} ? 1 : 0;
  }
  EXPECT_GT(lit, 20) << "the report and the prompt are drawn";
  EXPECT_EQ(prompt.mainScreenText.find("Overflow"), std::string::npos)
      << "nothing written under the picture";

  run.Type("y");
  EXPECT_EQ(run.ReadUntilExit(), 1);
  ExpectRestored(run);
  const testing_terminal::Emulator after = Screen(run);
  EXPECT_NE(after.mainScreenText.find("\r\nOverflow in module INTRO    at address "),
            std::string::npos)
      << after.mainScreenText;
}

TEST(TerminalRun, WithoutATerminalItIsARunTimeError) {
  // As with --video=window and no display: the reason, then the report, and status 1.
  const std::string command = testing_support::EmulatorPrefix() + testing_support::ProgramPath() +
                              " --video=terminal </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(
      output.rfind(
          "vgaintro: cannot use the terminal: standard input and output are not both a terminal\n",
          0),
      0u)
      << output;
  EXPECT_NE(output.find("\r\nIllegal function call in module INTRO    at address "),
            std::string::npos)
      << output;
}

// The answers of a kitty terminal with cells of 8x16 pixels, of a VT340 (sixel) with the same
// cells, and of a terminal that draws neither.
const std::string kKittyAnswers = "\x1B_Gi=31;OK\x1B\\\x1B[6;16;8t\x1B[4;384;640t\x1B[?62;22c";
const std::string kSixelAnswers = "\x1B[6;16;8t\x1B[4;384;640t\x1B[?63;1;2;4;6;9;15;22c";
const std::string kPlainAnswers = "\x1B[?62;22c";
constexpr std::string_view kKittyImage = "\x1B_Ga=t,";
constexpr std::string_view kSixelImage = "\x1BP9;1;0q";
constexpr std::string_view kHalfBlock = "\xE2\x96\x80";

TEST(TerminalGraphics, EachAnswerChoosesItsPictureInTimeAndNoneReachesTheIntro) {
  struct Case {
    const char* name;
    std::string answer;
    std::chrono::milliseconds delay;
    std::string_view picture;  // what the first picture's bytes hold
  };
  const Case cases[] = {
      {"kitty", kKittyAnswers, {}, kKittyImage},
      {"sixel in DA1", kSixelAnswers, {}, kSixelImage},
      {"neither", kPlainAnswers, {}, kHalfBlock},
      {"no answer", "", {}, kHalfBlock},
      // Answers after the wait: half blocks, and the answers are still not keys.
      {"late answers", "\x1B_Gi=31;OK\x1B\\" + kSixelAnswers, std::chrono::milliseconds(300),
       kHalfBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(Intro({"--video=terminal", "--fps=10"}));
    run.Answer(std::string(platform::terminal::kGraphicsQuery), c.answer, c.delay);
    run.Watch(std::string(c.picture));
    // The title card's pause is 2 s: an answer taken as a key would end it and the run.
    run.ReadUntilQuiet(std::chrono::milliseconds(1200), std::chrono::milliseconds(1200));
    ASSERT_TRUE(run.QueryTime()) << "the query was not sent";
    ASSERT_TRUE(run.WatchedTime()) << "no picture of the expected kind";
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*run.WatchedTime() -
                                                                            *run.QueryTime());
    std::printf("%s: the picture %lld ms after the query\n", c.name,
                static_cast<long long>(wait.count()));
    // The probe gives up after kGraphicsQueryMilliseconds (80, under the 100 the terminal may
    // keep a person waiting); a loaded machine adds its scheduling to what is seen here, so the
    // bound is loose; a probe that waited on for an answer that never comes still fails it.
    static_assert(platform::terminal::kGraphicsQueryMilliseconds < 100);
    EXPECT_LT(wait, std::chrono::milliseconds(600));
    for (const std::string_view other : {kKittyImage, kSixelImage, kHalfBlock}) {
      if (other != c.picture) {
        EXPECT_EQ(run.Output().find(other), std::string::npos);
      }
    }
    EXPECT_TRUE(run.Running()) << "the title pause ended: an answer reached the intro as a key";
    run.Signal(SIGTERM);
    EXPECT_EQ(run.ReadUntilExit(), 0);
    ExpectRestored(run);
  }
}

// 80x24 cells of 8x16: 640x384 pixels, the picture 320x240.
constexpr int kKittyWidth = 320, kKittyHeight = 240;

std::size_t HashOf(const std::vector<std::uint8_t>& rgb) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
}

// Every picture of the run as the kitty image should hold it. A picture the same as the one
// before sends nothing, so it is not a frame of its own.
const std::vector<std::size_t>& KittyFrames() {
  static const std::vector<std::size_t> frames = [] {
    std::vector<std::size_t> hashes;
    for (const Picture& picture : HeadlessPictures()) {
      std::vector<std::uint8_t> rgb;
      for (int y = 0; y < kKittyHeight; ++y) {
        for (int x = 0; x < kKittyWidth; ++x) {
          const std::uint32_t colour =
              testing_terminal::EnlargedPixel(picture, x, y, kKittyWidth, kKittyHeight);
          rgb.insert(rgb.end(),
                     {static_cast<std::uint8_t>(colour >> 16),
                      static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)});
        }
      }
      if (hashes.empty() || hashes.back() != HashOf(rgb)) hashes.push_back(HashOf(rgb));
    }
    return hashes;
  }();
  return frames;
}

// The frames a kitty terminal showed, as indices into KittyFrames() (-1: none of them).
std::vector<int> ShownKittyFrames(const std::string& output) {
  testing_terminal::Emulator terminal(kColumns, kRows, false);
  std::vector<int> shown;
  terminal.afterKittyFrame = [&](const testing_terminal::Emulator::KittyImage& image) {
    EXPECT_EQ(image.width, kKittyWidth);
    EXPECT_EQ(image.height, kKittyHeight);
    EXPECT_EQ(image.column, 20);  // centred: (640 - 320) / 2 / 8
    EXPECT_EQ(image.row, 4);      // (384 - 240) / 2 / 16, rounded down
    const auto& frames = KittyFrames();
    const auto at = std::find(frames.begin(), frames.end(), HashOf(image.rgb));
    shown.push_back(at == frames.end() ? -1 : static_cast<int>(at - frames.begin()));
  };
  terminal.Feed(output);
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
  EXPECT_TRUE(terminal.kitty.rgb.empty()) << "the image was not deleted";
  return shown;
}

TEST(TerminalGraphics, TheKittyTerminalRebuildsEveryFrameExactly) {
  // 10 frames a second, 3 MB/s of images: a reader keeps up on a loaded machine, and the
  // program under the sanitizers too.
  PtyRun run(Intro({"--video=terminal", "--fps=10"}));
  run.Answer(std::string(platform::terminal::kGraphicsQuery), kKittyAnswers);
  EXPECT_EQ(run.ReadUntilExit(std::chrono::seconds(90)), 0);
  const std::vector<int> shown = ShownKittyFrames(run.Output());
  // Each frame shown exactly, in order, and every one of them on a reader that keeps up (one
  // in twenty may go missing while the machine is busy with other work).
  EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "a frame sent twice";
  EXPECT_GE(shown.size() * 20, KittyFrames().size() * 19);
  std::printf("kitty: %zu of %zu frames shown\n", shown.size(), KittyFrames().size());
  ExpectRestored(run);
}

TEST(TerminalGraphics, AKittyTerminalThatFallsBehindGetsTheNewestPicture) {
  PtyRun run(Intro({"--video=terminal", "--fps=35"}));
  run.Answer(std::string(platform::terminal::kGraphicsQuery), kKittyAnswers);
  // The title card and its 2 s pause, a little of the scene; then the terminal takes nothing
  // for 2 s, and then all it is given.
  run.ReadUntilQuiet(std::chrono::seconds(10), std::chrono::milliseconds(2500));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(run.ReadUntilExit(std::chrono::seconds(60)), 0);
  const std::vector<int> shown = ShownKittyFrames(run.Output());
  ASSERT_FALSE(shown.empty());
  // Each picture exact, in order; after the stall the terminal gets the picture of that
  // moment, some 70 frames on, not the ones it missed.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  int jump = 0;
  for (std::size_t i = 1; i < shown.size(); ++i) jump = std::max(jump, shown[i] - shown[i - 1]);
  EXPECT_GE(jump, 35) << "the frames of the stall were queued";
  ExpectRestored(run);
}

TEST(TerminalGraphics, AResizeSendsTheKittyImageAnewAtTheNewSize) {
  PtyRun run(Intro({"--video=terminal", "--fps=10"}));
  run.Answer(std::string(platform::terminal::kGraphicsQuery), kKittyAnswers);
  run.Watch(std::string(kKittyImage));
  ASSERT_TRUE(run.ReadUntil([&] { return run.WatchedTime().has_value(); }));
  run.ReadUntilQuiet(std::chrono::milliseconds(200));
  const std::size_t resizedAt = run.Output().size();
  // 120x40 cells of 8x16: 960x640 pixels, the picture twice 320x240, centred.
  run.Resize(120, 40);
  run.ReadUntilQuiet(std::chrono::milliseconds(300));
  testing_terminal::Emulator resized(120, 40);
  resized.Feed(std::string_view(run.Output()).substr(resizedAt));
  EXPECT_TRUE(resized.errors.empty()) << resized.errors.front();
  EXPECT_EQ(resized.kittyDeletes, 2) << "both images deleted before the first at the new size";
  const auto& image = resized.kitty;
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.column, 20);
  EXPECT_EQ(image.row, 5);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t at = static_cast<std::size_t>((y * 640 + x) * 3);
      const auto got = static_cast<std::uint32_t>(image.rgb[at] << 16 | image.rgb[at + 1] << 8 |
                                                  image.rgb[at + 2]);
      wrong +=
          got == testing_terminal::EnlargedPixel(HeadlessPictures()[0], x, y, 640, 480) ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0) << "the title card at the new size";
  run.Signal(SIGTERM);
  EXPECT_EQ(run.ReadUntilExit(), 0);
  ExpectRestored(run, 120, 40);
}

TEST(TerminalGraphics, EveryEndDeletesTheKittyImageAndRestoresTheTerminal) {
  const std::string deleteThenLeave =
      "\x1B_Ga=d,d=I,i=1,q=2\x1B\\\x1B_Ga=d,d=I,i=2,q=2\x1B\\" + std::string(kLeave);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTSTP}) {
    SCOPED_TRACE(strsignal(signal));
    PtyRun run(Intro({"--video=terminal", "--fps=10"}));
    run.Answer(std::string(platform::terminal::kGraphicsQuery), kKittyAnswers);
    run.Watch(std::string(kKittyImage));
    ASSERT_TRUE(run.ReadUntil([&] { return run.WatchedTime().has_value(); }));
    run.ReadUntilQuiet(std::chrono::milliseconds(100));
    run.Signal(signal);
    if (signal == SIGTSTP) {
      // Stopped: the image gone and the terminal as before; continued: the image again.
      ASSERT_TRUE(run.WaitStopped());
      run.ReadUntilQuiet(std::chrono::milliseconds(100));
      EXPECT_TRUE(run.SettingsAsBefore());
      EXPECT_TRUE(Screen(run).kitty.rgb.empty());
      run.Signal(SIGCONT);
      run.ReadUntilQuiet(std::chrono::milliseconds(300));
      EXPECT_FALSE(Screen(run).kitty.rgb.empty()) << "the image is sent again";
      run.Signal(SIGTERM);
    }
    EXPECT_EQ(run.ReadUntilExit(), 0);
    EXPECT_EQ(run.Output().size() - run.Output().rfind(deleteThenLeave), deleteThenLeave.size());
    EXPECT_TRUE(Screen(run).kitty.rgb.empty());
    ExpectRestored(run);
  }
}

int RunToACrashWithKitty() {
  platform::console::ProcessConsole console;
  platform::terminal::DisplaySettings settings;
  settings.graphics = platform::terminal::GraphicsChoice::kKitty;
  platform::terminal::TerminalDisplay display(settings);
  platform::ComposedHost host(display, console);
  return runtime::StartProgram(host, runtime::Settings{}, CrashOnTheGraphicsScreen);
}

TEST(TerminalGraphics, ACrashStillDeletesTheKittyImage) {
  PtyRun run(RunToACrashWithKitty);
  run.Answer(std::string(platform::terminal::kGraphicsQuery), kKittyAnswers);
  EXPECT_EQ(run.ReadUntilExit(), 128 + SIGABRT);
  EXPECT_NE(
      run.Output().rfind(
          "\x1B_Ga=d,d=I,i=1,q=2\x1B\\\x1B_Ga=d,d=I,i=2,q=2\x1B\\\x1B[0m\x1B[?25h\x1B[?1049l"),
      std::string::npos);
  ExpectRestored(run);
}

// Study mode's status line is the terminal's last row: "ESC[row;1H ESC[0m text ESC[K".
std::string LastStatus(const std::string& output, int rows = kRows) {
  const std::string start = "\x1B[" + std::to_string(rows) + ";1H\x1B[0m";
  const std::size_t at = output.rfind(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  const std::size_t end = output.find("\x1B[K", from);
  return end == std::string::npos ? "" : output.substr(from, end - from);
}

// The output without its status lines: the picture's bytes alone, which the emulator follows.
std::string WithoutStatus(std::string output, int rows = kRows) {
  const std::string start = "\x1B[" + std::to_string(rows) + ";1H\x1B[0m";
  for (std::size_t at; (at = output.find(start)) != std::string::npos;) {
    const std::size_t end = output.find("\x1B[K", at);
    output.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  return output;
}

TEST(TerminalRun, StudyKeysLandOnTheirFramesWithTheStatusLineUnderThePicture) {
  // The run is computed before it is studied: the checksum log holds all of it, once.
  const testing_support::TemporaryDirectory directory("pty-study");
  const std::string log = (directory / "log.txt").string();
  PtyRun run(Intro({"--video=terminal", "--study", "--start=f7", "--checksums=" + log}));
  struct Step {
    const char* keys;  // as the terminal sends them
    const char* status;
    std::int64_t frame;
  };
  const Step steps[] = {
      {"", "frame 7/264, paused", 7},
      {"\x1B[C\x1B[C\x1B[C", "frame 10/264, paused", 10},
      {"\x1B[D", "frame 9/264, paused", 9},
      {"120\r", "frame 120/264, paused", 120},
      {"\x1B[6~", "frame 130/264, paused", 130},
      {"\x1B[5~\x1B[5~", "frame 110/264, paused", 110},
      {"g45", "frame 110/264, paused  go to: 45_", 110},  // typing shows, not yet moves
      {"\r", "frame 45/264, paused", 45},
      {"\x1B[F", "frame 264/264, paused", 264},
      {"\x1B[H", "frame 0/264 title card, paused", 0},
      {"g201\r", "frame 201/264, paused", 201},
      {"l", "frame 201/264, paused, loop", 201},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    run.Type(step.keys);
    // The picture fits above the status line: 23 rows of the 24.
    const auto shown = [&] {
      testing_terminal::Emulator terminal(kColumns, kRows, false);
      terminal.Feed(WithoutStatus(run.Output()));
      return LastStatus(run.Output()) == step.status &&
             Mismatches(terminal, HeadlessPictures()[static_cast<std::size_t>(step.frame)],
                        ColourDepth::kTrueColour, kColumns, kRows - 1)
                 .empty();
    };
    EXPECT_TRUE(run.ReadUntil(shown, std::chrono::seconds(10)))
        << "status '" << LastStatus(run.Output()) << "'";
  }
  run.Type("q");
  EXPECT_EQ(run.ReadUntilExit(), 0);
  EXPECT_TRUE(run.SettingsAsBefore());
  EXPECT_NE(run.Output().rfind(kLeave), std::string::npos) << "the terminal is put back";
  EXPECT_EQ(testing_support::ReadLines(log),
            testing_support::ReadLines(fs::path(INTRO_SOURCE_DIR) / "tests/expected/frames.crc"));
}

}  // namespace
