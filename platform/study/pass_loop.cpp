// The display the passes share, which enters once and restores once and sees how far each pass
// went, and the loop of passes.
#include "platform/study/pass_loop.h"

#include <algorithm>

#include "platform/composed_host.h"
#include "runtime/program.h"

namespace platform::study {
namespace {

// Set-1 make codes of the keys that type nothing: Ctrl, the shifts, Alt, the locks.
bool IsModifier(std::uint8_t code) {
  return code == 0x1D || code == 0x2A || code == 0x36 || code == 0x38 || code == 0x3A ||
         code == 0x45 || code == 0x46;
}

class PassDisplay : public Display {
 public:
  explicit PassDisplay(Display& display) : inner(display) {}

  bool EnterGraphicsMode(std::string& failure) override {
    if (entered) return true;
    entered = inner.EnterGraphicsMode(failure);
    return entered;
  }
  // A pass's end keeps the picture up; Restore() puts the display back after the last.
  void RestoreStartMode() override {}
  void Present(const runtime::Progress& progress, runtime::FramebufferView framebuffer,
               runtime::PaletteView palette) override {
    if (progress.moment == runtime::Moment::kKeyPoll)
      framesShown = std::max(framesShown, progress.framesPolled);
    inner.Present(progress, framebuffer, palette);
  }
  // Notes the press of a key that ends the intro (a shift or a lock key alone does not).
  std::optional<std::uint8_t> NextScanCode() override {
    const std::optional<std::uint8_t> code = inner.NextScanCode();
    if (code && *code < 0x80 && !IsModifier(*code)) keyPressed = true;
    return code;
  }
  std::int64_t NowMicroseconds() override { return inner.NowMicroseconds(); }
  void SleepUntil(std::int64_t microseconds) override { inner.SleepUntil(microseconds); }
  bool CloseRequested() override { return inner.CloseRequested(); }
  bool KeyboardAttached() override { return inner.KeyboardAttached(); }
  bool ShowsPictures() const override { return inner.ShowsPictures(); }
  bool DrawsOnTheTerminal() const override { return inner.DrawsOnTheTerminal(); }
  Console& ConsoleBeside(Console& process) override { return inner.ConsoleBeside(process); }

  void Restore() {
    if (entered) inner.RestoreStartMode();
    entered = false;
  }

  bool entered = false;
  std::int64_t framesShown = 0;  // the last frame whose key poll the pass reached
  bool keyPressed = false;       // a key was pressed during the pass

 private:
  Display& inner;
};

}  // namespace

int PlayPasses(Display& display, Console& console, const PassSettings& settings,
               void (*runIntro)(runtime::Pc&)) {
  PassDisplay passes(display);
  ComposedHost host(passes, console);
  int status = 0;
  for (bool first = true;; first = false) {
    passes.framesShown = 0;
    passes.keyPressed = false;
    status = runtime::StartProgram(host, first ? settings.first : settings.later, runIntro);
    // A key ends the loop even when it came in the last frame and the pass went to its end.
    if (status != 0 || !passes.entered || host.StopRequested() || passes.keyPressed ||
        passes.framesShown < settings.sceneFrames) {
      break;
    }
  }
  passes.Restore();
  return status;
}

}  // namespace platform::study
