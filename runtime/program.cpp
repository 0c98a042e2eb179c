// StartProgram, EndProgram and the exit steps shared by a normal end and a run-time error:
// the report, the key prompt, and putting the display back. Every end of the program, normal
// or not, comes back through StartProgram, so the display is restored and the picture sinks
// are finished on every path.
#include "runtime/program.h"

#include <new>
#include <string>

#include "runtime/picture_sink.h"
#include "runtime/run_error.h"
#include "runtime/text.h"

namespace runtime {
namespace {

// The module name the report gives for every error of the intro, eight characters.
constexpr std::string_view kModuleName = "INTRO   ";
constexpr std::string_view kPrompt = "Hit any key to return to system";

// The report line without its surrounding line ends: the message, and for the errors of the
// services the module and the address of the failing call.
std::string ReportLine(const RunError& error) {
  std::string line(RunErrorMessage(error.code));
  if (error.code < 0x9800) {
    line += " in module ";
    line += kModuleName;
    line += " at address ";
    line += RunErrorAddress(error.where);
  }
  return line;
}

// Shows a line on the screen in the mode that is active: drawn in colour 15 on the graphics
// screen, or, while the start text mode is still up, on the terminal.
void ShowOnScreen(Pc& pc, std::string_view line) {
  if (pc.screen.InGraphicsMode()) {
    SetTextColour(pc, 15);
    WriteTextLine(pc, "");  // the line end before the text
    WriteTextLine(pc, line);
  } else {
    pc.host.WriteStandardError(std::string("\r\n") + std::string(line) + "\r\n");
  }
}

// Writes the report: to standard output when that is redirected; otherwise on the screen and
// to standard error as well, so it stays readable after the window has closed.
void WriteReport(Pc& pc, const RunError& error) {
  const std::string line = ReportLine(error);
  if (!pc.outputIsConsole) {
    pc.host.WriteStandardOutput("\r\n" + line + "\r\n");
    return;
  }
  ShowOnScreen(pc, line);
  if (pc.screen.InGraphicsMode()) pc.host.WriteStandardError("\r\n" + line + "\r\n");
}

// The key prompt after a report: the buffer is emptied first, so a key typed before the
// prompt does not answer it. A stop request (window closed, signal) also ends the wait.
void PromptForKey(Pc& pc) {
  if (!pc.host.KeyboardAttached()) return;  // nobody could answer it
  ShowOnScreen(pc, kPrompt);
  pc.keyboard.Flush();
  try {
    for (;;) {
      pc.Present(Moment::kPrompt);
      pc.TakeKeyboardInput();
      if (pc.keyboard.ReadKey()) break;
      pc.BeforeWaiting();
      pc.host.SleepUntil(pc.host.NowMicroseconds() + 50'000);
    }
  } catch (const ProgramEnd&) {
  }
}

// The exit steps: the prompt after an error unless input or output is redirected, then the
// display back to its start state.
void ExitSteps(Pc& pc) {
  if (pc.runErrorCode != 0 && pc.inputIsConsole && pc.outputIsConsole) PromptForKey(pc);
  pc.host.RestoreStartMode();
}

int ReportAndExit(Pc& pc, const RunError& error) {
  pc.runErrorCode = error.code;
  SetFloatingPointMode();
  try {
    WriteReport(pc, error);
    ExitSteps(pc);
  } catch (const RunError&) {
    // A failure while reporting (the screen itself failing) must not hide the first error.
    pc.host.RestoreStartMode();
  } catch (const OutputFailure& failure) {
    // The report itself was lost (redirected output gone): that is said on standard error.
    pc.host.RestoreStartMode();
    pc.host.WriteStandardError(std::string("vgaintro: ") + failure.what() + "\n");
    return 2;
  }
  return 1;
}

// The run and its exit steps; returns the exit status before the sinks are finished.
int RunToTheEnd(Pc& pc, void (*runIntro)(Pc&)) {
  try {
    runIntro(pc);
    EndProgram(pc);
  } catch (const ProgramEnd&) {
    pc.runErrorCode = 0;
    ExitSteps(pc);
    return 0;
  } catch (const RunError& error) {
    return ReportAndExit(pc, error);
  } catch (const std::bad_alloc&) {
    return ReportAndExit(pc, RunError{kOutOfMemory, std::source_location::current()});
  } catch (const OutputFailure& failure) {
    ExitSteps(pc);
    pc.host.WriteStandardError(std::string("vgaintro: ") + failure.what() + "\n");
    return 2;
  }
  return 0;
}

// Every sink is finished once, whatever happened before: a title card still held (a run that
// stopped during its pause) is handed over first. A failure here is reported and turns a
// normal end into status 2; it keeps the status of an end that already failed.
int FinishSinks(Pc& pc, int status) {
  std::string failure;
  const auto attempt = [&failure](auto&& step) {
    try {
      step();
    } catch (const OutputFailure& error) {
      if (failure.empty()) failure = error.what();
    }
  };
  attempt([&pc] { pc.ReleaseTitleCard(); });
  for (PictureSink* sink : pc.settings.sinks) attempt([sink] { sink->Finish(); });
  if (failure.empty()) return status;
  pc.host.WriteStandardError("vgaintro: " + failure + "\n");
  return status == 0 ? 2 : status;
}

}  // namespace

int StartProgram(Host& host, const Settings& settings, void (*runIntro)(Pc&)) {
  // A fresh PC: every variable 0, every string empty, the random source at its start state.
  Pc pc(host, settings);
  if (!SetFloatingPointMode()) {
    host.WriteStandardError("vgaintro: " + std::string(kNumberUnitName) +
                            " does not accept 64-bit precision with rounding to nearest\n");
    return FinishSinks(pc, 1);
  }
  if (!ExtendedPrecisionHolds()) {
    host.WriteStandardError("vgaintro: warning: " + std::string(kNumberUnitName) +
                            " computes with less than 64-bit precision (an emulator?); the "
                            "pictures may differ from the original\n");
  }
  if (!HardwareArithmeticHolds()) {
    host.WriteStandardError(
        "vgaintro: warning: the processor's single and double arithmetic does not round to nearest "
        "or loses denormals; the pictures may differ from the original\n");
  }
  pc.inputIsConsole = host.StandardInputIsConsole();
  pc.outputIsConsole = host.StandardOutputIsConsole();
  return FinishSinks(pc, RunToTheEnd(pc, runIntro));
}

void EndProgram(Pc&) { throw ProgramEnd{}; }

}  // namespace runtime
