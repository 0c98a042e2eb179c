// StartProgram, EndProgram and the exit steps shared by a normal end and a run-time error.
#include "runtime/program.h"

#include <cstdio>
#include <string>

#include "runtime/picture_sink.h"
#include "runtime/run_error.h"

namespace runtime {
namespace {

// The module name the report gives for every error of the intro.
constexpr std::string_view kModuleName = "INTRO   ";

std::string Report(const RunError& error) {
  std::string text = "\r\n";
  text += RunErrorMessage(error.code);
  if (error.code < 0x9800) {
    text += " in module ";
    text += kModuleName;
    text += " at address ";
    text += RunErrorAddress(error.where);
  }
  text += "\r\n";
  return text;
}

// Puts the display back; the process then ends with the returned status.
void ExitSteps(Pc& pc) { pc.host.RestoreStartMode(); }

}  // namespace

int StartProgram(Host& host, const Settings& settings, void (*runIntro)(Pc&)) {
  if (!SetFloatingPointMode()) {
    host.WriteStandardError("intro: the x87 unit does not accept 64-bit precision with rounding to nearest\n");
    return 1;
  }
  // A fresh PC: every variable 0, every string empty, the random source at its start state.
  Pc pc(host, settings);
  pc.inputIsConsole = host.StandardInputIsConsole();
  pc.outputIsConsole = host.StandardOutputIsConsole();
  try {
    runIntro(pc);
    EndProgram(pc);
  } catch (const ProgramEnd&) {
    pc.runErrorCode = 0;
    ExitSteps(pc);
    return 0;
  } catch (const OutputFailure& failure) {
    ExitSteps(pc);
    host.WriteStandardError(std::string("intro: ") + failure.what() + "\n");
    return 2;
  } catch (const RunError& error) {
    pc.runErrorCode = error.code;
    SetFloatingPointMode();
    host.WriteStandardError(Report(error));
    ExitSteps(pc);
    return 1;
  }
  return 0;
}

void EndProgram(Pc&) { throw ProgramEnd{}; }

}  // namespace runtime
