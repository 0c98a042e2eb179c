// The command line: both option forms, the checked ranges and the errors.
#include <gtest/gtest.h>

#include "app/options.h"

namespace {

std::optional<app::Options> Parse(std::vector<std::string> arguments, std::string* errorOut = nullptr) {
  std::string error;
  auto options = app::ParseOptions(arguments, error);
  if (errorOut) *errorOut = error;
  return options;
}

TEST(Options, DefaultsAndBothForms) {
  const auto none = Parse({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->video, app::Video::kDefault);
  EXPECT_EQ(none->framesPerSecond, 70);
  EXPECT_TRUE(none->paced);

  const auto options = Parse({"--video=none", "--frames", "out dir", "--fps=1000", "--unpaced", "--checksums=c.txt"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->video, app::Video::kNone);
  EXPECT_EQ(options->framesDirectory, "out dir");
  EXPECT_EQ(options->framesPerSecond, 1000);
  EXPECT_FALSE(options->paced);
  EXPECT_EQ(options->checksumLog, "c.txt");
  EXPECT_EQ(Parse({"--video", "window"})->video, app::Video::kWindow);
  EXPECT_EQ(Parse({"--video=terminal"})->video, app::Video::kTerminal);
  EXPECT_EQ(none->colours, app::Colours::kAuto);
  EXPECT_EQ(Parse({"--colors=256"})->colours, app::Colours::k256);
  EXPECT_EQ(Parse({"--colors", "24bit"})->colours, app::Colours::kTrueColour);
  EXPECT_TRUE(Parse({"--help"})->help);
  EXPECT_TRUE(Parse({"--version"})->version);
  EXPECT_TRUE(Parse({"--verify"})->verify);
  EXPECT_TRUE(Parse({"--"}));
}

TEST(Options, MalformedArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unexpected argument '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--", "stray"}, "unexpected argument 'stray'"},
      {{"--video=vga"}, "unknown video backend 'vga'"},
      {{"--colors=16"}, "unknown colour depth '16' (expected 24bit or 256)"},
      {{"--colors"}, "option '--colors' needs a value"},
      {{"--fps=0"}, "invalid frame rate '0'"},
      {{"--fps=1001"}, "invalid frame rate '1001'"},
      {{"--fps=7x"}, "invalid frame rate '7x'"},
      {{"--fps="}, "invalid frame rate ''"},
      {{"--frames"}, "option '--frames' needs a value"},
      {{"--frames="}, "option '--frames' needs a directory"},
      {{"--unpaced=yes"}, "option '--unpaced' takes no value"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"--FPS=5"}, "unknown option '--FPS'"},
      {{"--Video", "none"}, "unknown option '--Video'"},
      {{"--press=nonsense"}, "invalid key press 'nonsense'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::string error;
    EXPECT_FALSE(Parse(c.arguments, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Options, RejectedValuesAreShownWithoutRawControlBytes) {
  struct Case {
    std::string argument;
    std::string shown;
  };
  const Case cases[] = {
      {"--video=\x1b[2J", "unknown video backend '\\x1b[2J'"},
      {"--fps=1\r\n", "invalid frame rate '1\\x0d\\x0a'"},
      {"--press=\x7f@f1", "invalid key press '\\x7f@f1'"},
      {std::string("--bo\0gus", 8), "unknown option '--bo\\x00gus'"},
      {"stray\x9b" "31m", "unexpected argument 'stray\\x9b31m'"},         // a lone 8-bit CSI
      {"--video=\xc2\x9b", "unknown video backend '\\xc2\\x9b'"},      // CSI encoded in UTF-8
      {"--video=\xe0\x80\x80", "unknown video backend '\\xe0\\x80\\x80'"},  // overlong
      {"--video=caf\xc3\xa9 \xe2\x82\xac", "unknown video backend 'caf\xc3\xa9 \xe2\x82\xac'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string error;
    EXPECT_FALSE(Parse({c.argument}, &error));
    EXPECT_EQ(error.rfind(c.shown, 0), 0u) << error;
  }
}

TEST(Options, HelpListsEveryOption) {
  const std::string help = app::HelpText();
  for (const char* name : {"--video", "--colors", "--frames", "--checksums", "--fps", "--unpaced", "--press", "--verify", "--help", "--version"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
