// The web build's program run whole under Node: headless, with the page's console (nothing
// redirected, so the text is drawn on the picture), its checksum lines compared with the
// expected file line by line, and a scripted key that ends the scene after its frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/headless.h"
#include "platform/key_script.h"
#include "platform/record/checksum_line.h"
#include "platform/web/web_console.h"
#include "runtime/program.h"

namespace {

class Lines : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t) override {
    lines.push_back(platform::record::ChecksumLine(frame, framebuffer, palette));
  }
  void Finish() override {}
  std::vector<std::string> lines;
};

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;
};

RunResult HeadlessRun(std::vector<platform::ScriptedKey> presses) {
  Lines sink;
  runtime::Settings settings;
  settings.paced = false;
  settings.sinks.push_back(&sink);
  platform::web::WebConsole console;
  platform::Headless display;
  platform::KeyScript keys(display, std::move(presses));
  platform::ComposedHost host(keys, console);
  RunResult run;
  run.status = runtime::StartProgram(host, settings, intro::RunIntro);
  run.lines = std::move(sink.lines);
  return run;
}

std::vector<std::string> ExpectedLines() {
  std::ifstream file(INTRO_SOURCE_DIR "/tests/expected/frames.crc");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(WebRun, EveryPictureAsExpected) {
  const std::vector<std::string> expected = ExpectedLines();
  ASSERT_EQ(expected.size(), 265u);
  const RunResult run = HeadlessRun({});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The first picture that moved, not a list of everything after it.
    ASSERT_EQ(run.lines[i], expected[i]) << "picture " << i;
  }
}

TEST(WebRun, KeyAtFrameFiftyEndsTheSceneThere) {
  const auto press = platform::ParseScriptedKey("a@f50");
  ASSERT_TRUE(press.has_value());
  const RunResult run = HeadlessRun({*press});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> expected = ExpectedLines();
  ASSERT_EQ(run.lines.size(), 51u);
  EXPECT_EQ(run.lines.back(), expected[50]);
}

}  // namespace
