// window.intro and the page's controls, through the page's script (web/page.js).
#include "platform/web/page_hooks.h"

#include <emscripten.h>

#include <string>

#include "platform/record/checksum_line.h"

namespace platform::web {
namespace {

// clang-format off
EM_JS(void, HooksReset, (), {
  window.intro.done = false;
  window.intro.frames = 0;
  window.intro.checksums = [];
  delete window.intro.status;
  Module.introPage.forgetTexts();
});
EM_JS(void, HooksTake, (const char* line, double frame), {
  window.intro.checksums.push(UTF8ToString(line));
  if (frame > window.intro.frames) window.intro.frames = frame;
});
EM_JS(void, HooksDone, (int status), {
  window.intro.status = status;
  window.intro.done = true;
});
EM_JS(void, PageTell, (const char* text, int length), {
  Module.introPage.tell(UTF8ToString(text, length));
});
EM_JS(void, PageShowMessage, (const char* text), { Module.introPage.showMessage(UTF8ToString(text)); });
// clang-format on
EM_ASYNC_JS(void, PageWaitForPlayAgain, (), { await Module.introPage.waitForPlayAgain(); });

}  // namespace

PageHooks::PageHooks() { HooksReset(); }

void PageHooks::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                     runtime::PaletteView palette, std::int64_t) {
  record::ChecksumLineText line;
  record::FormatChecksumLine(frame, framebuffer, palette, line);
  HooksTake(line.data(), static_cast<double>(frame));
}

void PageHooks::TakeText(std::string_view text) {
  PageTell(text.data(), static_cast<int>(text.size()));
}

void PageHooks::Done(int status) { HooksDone(status); }

void ShowMessage(std::string_view text) { PageShowMessage(std::string(text).c_str()); }

void WaitForPlayAgain() { PageWaitForPlayAgain(); }

}  // namespace platform::web
