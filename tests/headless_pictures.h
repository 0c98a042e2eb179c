// Every picture of a headless run without key presses, kept in memory once per process: the
// title card first, then frames 1 to 264. What the terminal tests and benchmark compare with
// or feed through the terminal display.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/headless.h"
#include "runtime/picture_sink.h"
#include "runtime/program.h"

namespace testing_terminal {

struct Picture {
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer;
  std::array<std::uint8_t, runtime::kPaletteBytes> palette;
};

inline const std::vector<Picture>& HeadlessPictures() {
  static const std::vector<Picture> pictures = [] {
    struct Keep : runtime::PictureSink {
      void Take(std::int64_t, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                std::int64_t) override {
        Picture& picture = kept.emplace_back();
        std::copy(framebuffer.begin(), framebuffer.end(), picture.framebuffer.begin());
        std::copy(palette.begin(), palette.end(), picture.palette.begin());
      }
      void Finish() override {}
      std::vector<Picture> kept;
    } keep;
    runtime::Settings settings;
    settings.paced = false;
    settings.sinks.push_back(&keep);
    // The console taken as a terminal, so the scroller draws instead of writing its text out.
    platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
    platform::Headless display;
    platform::ComposedHost host(display, console);
    runtime::StartProgram(host, settings, intro::RunIntro);
    return keep.kept;
  }();
  return pictures;
}

}  // namespace testing_terminal
