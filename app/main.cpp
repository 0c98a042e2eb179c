// The intro's command line: picks the display, joins it with the console, sets up frame
// capture, runs the program and returns its exit status (0 normal end, 1 run-time error, 2 bad
// usage or lost output).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/reference_checksums.h"
#include "app/verify.h"
#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/exit_signals.h"
#include "platform/console/process_console.h"
#include "platform/display/window_module.h"
#include "platform/headless.h"
#include "platform/key_script.h"
#include "platform/modules/backend_modules.h"
#include "platform/quoted_text.h"
#include "platform/record/frame_capture.h"
#include "platform/record/output_directory.h"
#include "platform/record/progress_line.h"
#include "platform/record/recording.h"
#include "platform/record/screenshots.h"
#include "platform/record/window_capture.h"
#include "platform/study/kept_run.h"
#include "platform/study/pass_loop.h"
#include "platform/study/study_player.h"
#include "platform/terminal/terminal_display.h"
#include "runtime/program.h"

namespace {

constexpr int kUsageError = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "vgaintro: %s\n", message.c_str());
  return kUsageError;
}

// Closes standard output after --help, --version or --verify wrote to it; status 2 when any of
// that text was lost (a full disk, /dev/full), else `status`.
int CloseStandardOutput(int status) {
  const bool failed = std::ferror(stdout) != 0;
  // A write that failed before (a text longer than the buffer) left its reason.
  const int earlier = failed ? errno : 0;
  errno = 0;
  if (std::fclose(stdout) != 0 || failed) {
    return Fail(std::string("cannot write standard output: ") + std::strerror(errno != 0 ? errno
                                                                              : earlier != 0
                                                                                  ? earlier
                                                                                  : EIO));
  }
  return status;
}

platform::record::RecordingFormat RecordingFormatOf(app::RecordFormat format) {
  switch (format) {
    case app::RecordFormat::kMp4:
      return platform::record::RecordingFormat::kMp4;
    case app::RecordFormat::kMkv:
      return platform::record::RecordingFormat::kMkv;
    case app::RecordFormat::kWebm:
      return platform::record::RecordingFormat::kWebm;
    default:
      return platform::record::RecordingFormat::kGif;
  }
}

// --brightness, --contrast and --saturation.
platform::picture::PictureControls ControlsOf(const app::Options& options) {
  return {options.brightness, options.contrast, options.saturation};
}

platform::record::RecordingSettings RecordingSettingsOf(const app::Options& options) {
  const app::RecordShape& shape = options.record;
  platform::record::RecordingSettings settings;
  settings.framesPerSecond = shape.framesPerSecond;
  settings.width = shape.width;
  settings.height = shape.height;
  settings.lossless = shape.lossless;
  settings.loop = shape.loop;
  settings.firstFrame = shape.firstFrame;
  settings.lastFrame = shape.lastFrame;
  settings.crt = options.recordCrt;
  settings.controls = ControlsOf(options);
  return settings;
}

// Says once on standard error what a redirected standard output or input does to the picture:
// the text goes to the file or pipe instead of onto it, or the scene ends at its first key
// poll. /dev/null counts as the console and is not named.
void SayWhatRedirectionDoes(platform::Console& console) {
  if (!console.StandardOutputIsConsole()) {
    std::fputs(
        "vgaintro: standard output is redirected, so the note and the scroller go there instead of "
        "onto the picture (--console=terminal draws them)\n",
        stderr);
  }
  if (!console.StandardInputIsConsole()) {
    std::fputs(
        "vgaintro: standard input is redirected, so the scene ends after its first frame "
        "(--console=terminal takes the keys from the display)\n",
        stderr);
  }
}

// The terminal display, in the colours the options or COLORTERM ask for.
std::unique_ptr<platform::terminal::TerminalDisplay> MakeTerminal(const app::Options& options) {
  platform::terminal::DisplaySettings terminal;
  terminal.framesPerSecond = options.framesPerSecond;
  switch (options.terminalGraphics) {
    case app::TerminalGraphics::kAuto:
      terminal.graphics = platform::terminal::GraphicsChoice::kAuto;
      break;
    case app::TerminalGraphics::kKitty:
      terminal.graphics = platform::terminal::GraphicsChoice::kKitty;
      break;
    case app::TerminalGraphics::kSixel:
      terminal.graphics = platform::terminal::GraphicsChoice::kSixel;
      break;
    case app::TerminalGraphics::kBlocks:
      terminal.graphics = platform::terminal::GraphicsChoice::kBlocks;
      break;
  }
  terminal.statusLine = options.study;
  switch (options.colours) {
    case app::Colours::kAuto:
      terminal.depth = platform::terminal::DepthFromEnvironment(std::getenv("COLORTERM"));
      break;
    case app::Colours::kTrueColour:
      terminal.depth = platform::terminal::ColourDepth::kTrueColour;
      break;
    case app::Colours::k256:
      terminal.depth = platform::terminal::ColourDepth::kXterm256;
      break;
  }
  return std::make_unique<platform::terminal::TerminalDisplay>(terminal);
}

// The display the options ask for. By default the window, or the terminal when the window
// cannot be opened (or its module cannot be had: `windows` is null, `unloaded` says why) and
// standard input and output are a terminal (not a dumb one), or else headless.
std::unique_ptr<platform::Display> MakeDisplay(const app::Options& options,
                                               const platform::display::WindowModule* windows,
                                               const std::string& unloaded,
                                               platform::CaptureHooks* capture) {
  if (options.video == app::Video::kNone) return std::make_unique<platform::Headless>();
  if (options.video == app::Video::kTerminal) return MakeTerminal(options);
  // SDL's reason may quote SDL_VIDEODRIVER, the loader's a folder: the user's text.
  std::string reason = platform::Escaped(unloaded);
  if (windows != nullptr) {
    platform::display::WindowSettings windowSettings;
    windowSettings.scale = options.scale;
    windowSettings.aspect = options.aspect;
    switch (options.filter) {
      case app::Filter::kSharp:
        windowSettings.filter = platform::display::WindowFilter::kSharp;
        break;
      case app::Filter::kNearest:
        windowSettings.filter = platform::display::WindowFilter::kNearest;
        break;
      case app::Filter::kCrt:
        windowSettings.filter = platform::display::WindowFilter::kCrt;
        break;
    }
    windowSettings.controls = ControlsOf(options);
    windowSettings.verbose = options.verbose;
    windowSettings.fullscreen = options.fullscreen;
    windowSettings.title = "vgaintro " INTRO_VERSION;
    windowSettings.capture = capture;
    windowSettings.pointerKeys = options.study;
    // Only a window asked for may be on a driver that shows nothing.
    windowSettings.invisibleDriverAllowed = options.video == app::Video::kWindow;
    platform::display::OpenedWindow window = windows->open(windowSettings);
    if (options.verbose && window.open) {
      std::fprintf(stderr, "vgaintro: window renderer: %s\n", window.renderer.c_str());
    }
    if (options.video == app::Video::kWindow || window.open) return std::move(window.display);
    reason = platform::Escaped(window.failure);
  }
  // A terminal that says it is dumb would show the escapes as text.
  if (platform::terminal::TerminalSession::StandardStreamsAreTerminal() &&
      platform::terminal::TakesEscapes(std::getenv("TERM"))) {
    std::fprintf(stderr, "vgaintro: no display (%s); playing in the terminal (--video=terminal)\n",
                 reason.c_str());
    return MakeTerminal(options);
  }
  std::fprintf(stderr, "vgaintro: no display (%s); running without one (--video=none)\n",
               reason.c_str());
  return std::make_unique<platform::Headless>();
}

// Study mode: the run computed once, unseen, its pictures kept and its outputs written, then
// the kept pictures played through the display under the study keys. The exit status of the
// run, or 1 when the display cannot show them.
int Study(const app::Options& options, const runtime::Settings& settings,
          platform::Display& display, platform::Console& console) {
  platform::study::KeptRun kept(app::kSceneFrames);
  const int status = platform::study::ComputeRun(kept, settings, options.presses, intro::RunIntro);
  if (status != 0) return status;
  if (!display.KeyboardAttached()) {
    console.WriteStandardError("vgaintro: study mode needs a display; none could be opened\n");
    return kUsageError;
  }
  platform::study::StudyPlayer player(display, console, kept,
                                      {.startFrame = options.startFrame, .loop = options.loop});
  if (!player.Run()) return 1;
  if (options.verbose && player.Seeks() > 0) {
    console.WriteStandardError("vgaintro: " + std::to_string(player.Seeks()) + " seeks: median " +
                               std::to_string(player.MedianSeekMicroseconds()) + ", worst " +
                               std::to_string(player.WorstSeekMicroseconds()) + " microseconds\n");
  }
  return 0;
}

// Two outputs that name one file however it is spelled (the options refuse those spelled alike)
// would leave only the one written last, and a screenshot named like a frame inside the frames
// directory would be replaced by the frame: the message naming both, or empty. Looked at once
// the outputs' directories exist.
std::string SharedOutputFile(const app::Options& options) {
  std::vector<std::pair<std::string, std::string>> files;  // the option and the path
  if (!options.checksumLog.empty()) files.emplace_back("--checksums", options.checksumLog);
  if (!options.recordFile.empty()) files.emplace_back("--record", options.recordFile);
  for (const app::Screenshot& screenshot : options.screenshots)
    files.emplace_back("--screenshot", screenshot.path);
  std::vector<std::optional<platform::record::FileIdentity>> identities;
  for (const auto& file : files) identities.push_back(platform::record::IdentifyFile(file.second));
  const std::optional<platform::record::FileIdentity> frames =
      options.framesDirectory.empty()
          ? std::nullopt
          : platform::record::IdentifyDirectory(options.framesDirectory);
  const auto isFrame = [](std::string_view name) {
    for (std::int64_t frame = 0; frame <= app::kSceneFrames; ++frame) {
      if (name == platform::record::PngFrames::FileName(frame)) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<platform::record::FileIdentity>& identity = identities[i];
    if (!identity) continue;
    const std::string both =
        "' and '" + files[i].first + "' both write " + platform::Quoted(files[i].second);
    for (std::size_t j = 0; j < i; ++j) {
      if (identities[j] == identity) return "'" + files[j].first + both;
    }
    if (frames && frames->device == identity->device && frames->inode == identity->inode &&
        isFrame(identity->name))
      return "'--frames" + both;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  platform::console::OpenClosedStandardDescriptors();
  // Before anything is made that a signal would leave behind.
  platform::console::InstallExitSignalHandlers();
  std::string error;
  const auto options =
      app::ParseOptions(platform::console::CommandLineArguments(argc, argv), error);
  if (!options) {
    std::fprintf(stderr, "vgaintro: %s\nTry 'vgaintro --help' for more information.\n",
                 error.c_str());
    return kUsageError;
  }
  if (options->help) {
    std::fputs(app::HelpText().c_str(), stdout);
    return CloseStandardOutput(0);
  }
  if (options->version) {
    std::printf("vgaintro %s\n", INTRO_VERSION);
    return CloseStandardOutput(0);
  }
  if (options->verify) return CloseStandardOutput(app::Verify(app::ReferenceChecksums(), stdout));

  // The console first: its signal handlers are in place before an output or a window exists,
  // so a stop signal at any moment ends the run like a key.
  const std::unique_ptr<platform::console::ProcessConsole> console =
      options->consoleIsTerminal ? std::make_unique<platform::console::ProcessConsole>(
                                       platform::console::ProcessConsole::AsTerminal{})
                                 : std::make_unique<platform::console::ProcessConsole>();

  // The window's module is loaded only when a window may open; when one was asked for and the
  // module cannot be had, nothing else is done.
  const bool mayOpenWindow =
      options->video == app::Video::kDefault || options->video == app::Video::kWindow;
  std::string unloaded;
  const platform::display::WindowModule* windows =
      mayOpenWindow ? platform::modules::WindowModule(unloaded) : nullptr;
  if (options->video == app::Video::kWindow && windows == nullptr) {
    return Fail("cannot open a window: " + platform::Escaped(unloaded));
  }

  // Outputs are checked before anything is shown.
  runtime::Settings settings;
  settings.framesPerSecond = options->framesPerSecond;
  settings.paced = options->paced;
  std::string reason;
  std::unique_ptr<platform::record::PngFrames> frames;
  if (!options->framesDirectory.empty()) {
    frames = platform::record::PngFrames::Open(options->framesDirectory, reason);
    if (!frames) return Fail(reason);
    settings.sinks.push_back(frames.get());
  }
  std::unique_ptr<platform::record::ChecksumLog> checksums;
  if (!options->checksumLog.empty()) {
    checksums = platform::record::ChecksumLog::Open(options->checksumLog, reason);
    if (!checksums) {
      if (frames) frames->Abandon();
      return Fail(reason);
    }
    settings.sinks.push_back(checksums.get());
  }
  // A later output that cannot be had undoes what the earlier ones made.
  const auto refuse = [&frames](const std::string& message) {
    if (frames) frames->Abandon();
    return Fail(message);
  };
  std::unique_ptr<platform::record::Recording> recording;
  if (!options->recordFile.empty()) {
    recording = platform::record::Recording::Open(
        options->recordFile, RecordingFormatOf(options->recordFormat), options->framesPerSecond,
        RecordingSettingsOf(*options), reason);
    if (!recording) return refuse(reason);
    settings.sinks.push_back(recording.get());
  }
  std::unique_ptr<platform::record::Screenshots> screenshots;
  if (!options->screenshots.empty()) {
    std::vector<platform::record::Screenshots::Request> requests;
    for (const app::Screenshot& screenshot : options->screenshots)
      requests.push_back({screenshot.frame, screenshot.path});
    // The CRT look's screenshots are 1600x1200, with or without --screenshot-aspect.
    const auto shape = options->screenshotCrt ? platform::record::PngShape::kCrt
                       : options->screenshotAspect == app::Options::Aspect::kOn
                           ? platform::record::PngShape::kEnlarged
                           : platform::record::PngShape::kVgaPixels;
    screenshots =
        platform::record::Screenshots::Open(requests, shape, reason, ControlsOf(*options));
    if (!screenshots) return refuse(reason);
    settings.sinks.push_back(screenshots.get());
  }
  if (const std::string shared = SharedOutputFile(*options); !shared.empty()) return refuse(shared);
  // The window's Ctrl+F5 and Ctrl+F7 files; the current directory unless one is named.
  std::unique_ptr<platform::record::WindowCapture> capture;
  if (mayOpenWindow) {
    const bool named = !options->captureDirectory.empty();
    const auto shape = options->screenshotCrt ? platform::record::PngShape::kCrt
                       : options->screenshotAspect == app::Options::Aspect::kOff
                           ? platform::record::PngShape::kVgaPixels
                           : platform::record::PngShape::kEnlarged;
    capture = platform::record::WindowCapture::Open(named ? options->captureDirectory : ".", reason,
                                                    shape, RecordingSettingsOf(*options),
                                                    ControlsOf(*options));
    if (!capture && named) return refuse(reason);
  }

  int status = 0;
  {
    const std::unique_ptr<platform::Display> display =
        MakeDisplay(*options, windows, unloaded, capture.get());
    // A recording made unseen, or in a window unpaced, runs as fast as it is drawn: a person at
    // a terminal sees how far it is (never over a picture drawn in the terminal).
    std::unique_ptr<platform::record::ProgressLine> progress;
    const bool unseen =
        !display->ShowsPictures() || (!options->paced && !display->DrawsOnTheTerminal());
    // The terminal takes no redirected stream at all; the window shows the picture.
    const bool shown = display->ShowsPictures() && !display->DrawsOnTheTerminal();
    if (!options->quiet && (shown || recording || screenshots || frames))
      SayWhatRedirectionDoes(*console);
    if (recording && unseen && !options->quiet && platform::record::ProgressLine::IsTerminal(2)) {
      progress = std::make_unique<platform::record::ProgressLine>(options->recordFile,
                                                                  app::kSceneFrames + 1);
      settings.sinks.push_back(progress.get());
    }
    // In the terminal, messages to standard error wait until the picture is gone.
    platform::Console& beside = display->ConsoleBeside(*console);
    // The scripted keys reach the PC as if the display's keyboard had sent them.
    platform::KeyScript keys(*display, options->presses);
    if (options->study) {
      status = Study(*options, settings, *display, beside);
    } else if (options->loop) {
      // Every pass is logged; the other outputs take the first.
      platform::study::PassSettings passes{
          .first = settings, .later = settings, .sceneFrames = app::kSceneFrames};
      passes.later.sinks.clear();
      if (checksums) passes.later.sinks.push_back(checksums.get());
      status = platform::study::PlayPasses(keys, beside, passes, intro::RunIntro);
    } else {
      platform::ComposedHost host(keys, beside);
      status = runtime::StartProgram(host, settings, intro::RunIntro);
    }
  }  // the window closes
  // The log takes its name only after a successful run; a failed run leaves nothing new.
  if (checksums && status == 0) {
    try {
      checksums->Publish();
    } catch (const runtime::OutputFailure& failure) {
      std::fprintf(stderr, "vgaintro: %s\n", failure.what());
      status = kUsageError;
    }
  }
  if (frames && status != 0) frames->Abandon();
  if (frames && status == 0) frames->RemoveLaterFrames();
  // A window capture that could not be saved was reported then; the other outputs are kept,
  // but the run still lost one.
  if (capture && capture->LostOutput() && status == 0) status = kUsageError;
  return status;
}
