// A whole run of the intro in the test process, on the test host's virtual clock, every picture
// against tests/expected/frames.crc. It needs only the core (runtime, effects, sequence), so it
// runs where the program's window and file libraries are missing, such as the riscv64 build;
// the CRC is the portable one, a header without a library.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "intro/run_intro.h"
#include "platform/record/portable_crc32.h"
#include "runtime/picture_sink.h"
#include "runtime/program.h"
#include "tests/fake_host.h"

namespace {

// The checksum line of every picture, as the program's --checksums writes it.
class ChecksumLines : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t) override {
    char name[16];
    if (frame == 0) {
      std::snprintf(name, sizeof name, "title");
    } else {
      std::snprintf(name, sizeof name, "frame-%04lld", static_cast<long long>(frame));
    }
    char line[48];
    std::snprintf(line, sizeof line, "%s %08x %08x", name,
                  platform::record::PortableCrc32(framebuffer),
                  platform::record::PortableCrc32(palette));
    lines.emplace_back(line);
  }
  void Finish() override {}

  std::vector<std::string> lines;
};

TEST(CoreRun, EveryPictureOfAHeadlessRunMatchesTheRecordedChecksums) {
  std::ifstream file(std::string(INTRO_SOURCE_DIR) + "/tests/expected/frames.crc");
  std::vector<std::string> expected;
  for (std::string line; std::getline(file, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 265u);

  ChecksumLines checksums;
  testing_support::FakeHost host;  // the console is a terminal: the scroller draws
  runtime::Settings settings;
  settings.paced = false;
  settings.sinks.push_back(&checksums);
  ASSERT_EQ(runtime::StartProgram(host, settings, intro::RunIntro), 0) << host.standardError;

  ASSERT_EQ(checksums.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(checksums.lines[i], expected[i]) << "the first picture that moved";
  }
}

}  // namespace
