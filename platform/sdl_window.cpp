// Placeholder until the window lands: it never opens.
#include "platform/sdl_window.h"

namespace platform {

struct SdlWindow::Impl {
  std::string reason = "the window backend is not built yet";
};

SdlWindow::SdlWindow(int, int) : impl(std::make_unique<Impl>()) {}
SdlWindow::~SdlWindow() = default;
bool SdlWindow::IsOpen() const { return false; }
const std::string& SdlWindow::FailureReason() const { return impl->reason; }
bool SdlWindow::EnterGraphicsMode() {
  WriteStandardError("intro: cannot open the window: " + impl->reason + "\n");
  return false;
}
void SdlWindow::RestoreStartMode() {}
void SdlWindow::Present(runtime::Moment, runtime::FramebufferView, runtime::PaletteView) {}
std::optional<std::uint8_t> SdlWindow::NextScanCode() { return std::nullopt; }
std::int64_t SdlWindow::NowMicroseconds() { return 0; }
void SdlWindow::SleepUntil(std::int64_t) {}
bool SdlWindow::StopRequested() { return ConsoleHost::StopRequested(); }

bool DisplayAvailable(std::string* reason) {
  if (reason) *reason = "the window backend is not built yet";
  return false;
}

}  // namespace platform
