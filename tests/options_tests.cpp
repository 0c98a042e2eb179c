// The command line: both option forms, the checked ranges and the errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/options.h"

namespace {

std::optional<app::Options> Parse(std::vector<std::string> arguments,
                                  std::string* errorOut = nullptr) {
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

  const auto options = Parse(
      {"--video=none", "--frames", "out dir", "--fps=1000", "--unpaced", "--checksums=c.txt"});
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
  EXPECT_EQ(none->terminalGraphics, app::TerminalGraphics::kAuto);
  EXPECT_EQ(Parse({"--terminal-graphics=kitty"})->terminalGraphics, app::TerminalGraphics::kKitty);
  EXPECT_EQ(Parse({"--terminal-graphics", "sixel"})->terminalGraphics,
            app::TerminalGraphics::kSixel);
  EXPECT_EQ(Parse({"--terminal-graphics=blocks"})->terminalGraphics,
            app::TerminalGraphics::kBlocks);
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
      {{"--terminal-graphics=iterm"},
       "unknown terminal graphics 'iterm' (expected kitty, sixel or blocks)"},
      {{"--terminal-graphics"}, "option '--terminal-graphics' needs a value"},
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
      {"stray\x9b"
       "31m",
       "unexpected argument 'stray\\x9b31m'"},                              // a lone 8-bit CSI
      {"--video=\xc2\x9b", "unknown video backend '\\xc2\\x9b'"},           // CSI encoded in UTF-8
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

TEST(Options, TheRecordingsShapeIsTakenOrRefusedBeforeAnythingRuns) {
  const auto options = Parse({"--record=run.gif", "--record-fps=25", "--record-size=1600x1200",
                              "--record-loop", "--record-from=title", "--record-to", "f150"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->record.framesPerSecond, 25);
  EXPECT_EQ(options->record.width, 1600);
  EXPECT_EQ(options->record.height, 1200);
  EXPECT_TRUE(options->record.loop);
  EXPECT_EQ(options->record.firstFrame, 0);
  EXPECT_EQ(options->record.lastFrame, 150);
  const auto clip = Parse({"--record=a.mp4", "--record-from=f100", "--record-to=f100",
                           "--record-quality=lossless", "--record-size=3200x2400"});
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->record.firstFrame, 100);
  EXPECT_TRUE(clip->record.lossless);
  EXPECT_EQ(Parse({})->record.lastFrame, app::kSceneFrames);
  EXPECT_TRUE(Parse({"--record-loop", "--record-fps=50"})) << "for the window's Ctrl+F7 GIF";

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--record-fps=0"}, "invalid recording rate '0' (expected a whole number from 1 to 240)"},
      {{"--record-fps=241"}, "invalid recording rate '241'"},
      {{"--record-size=7x3"},
       "invalid recording size '7x3' (expected WIDTHxHEIGHT from 320x200 to 4096x3072)"},
      {{"--record-size=1600"}, "invalid recording size '1600'"},
      {{"--record-size=1600x1200x2"}, "invalid recording size '1600x1200x2'"},
      {{"--record-size=4098x3072"}, "invalid recording size '4098x3072'"},
      {{"--record-quality=best"}, "unknown recording quality 'best' (expected lossless)"},
      {{"--record-from=t3"}, "invalid recording start 't3' (expected title or f1 to f264)"},
      {{"--record-to=f265"}, "invalid recording end 'f265'"},
      {{"--record-from=f200", "--record-to=f100"},
       "'--record-from' comes after '--record-to': the excerpt would hold no picture"},
      {{"--record=a.mp4", "--record-loop"},
       "'--record-loop' makes a GIF loop; 'a.mp4' is not a GIF"},
      {{"--record=a.gif", "--record-quality=lossless"},
       "'--record-quality=lossless' is for an MP4; 'a.gif' is not one"},
      {{"--record=a.webm", "--record-quality=lossless"}, "'--record-quality=lossless' is for"},
      {{"--record=a.mkv", "--record-fps=60"},
       "'--record-fps' does not apply to 'a.mkv': Matroska keeps every picture at 320x200 with "
       "its own time"},
      {{"--record=a.mkv", "--record-size=640x400"}, "'--record-size' does not apply to 'a.mkv'"},
      {{"--record=a.gif", "--record-fps=60"},
       "a GIF takes at most 50 frames a second (browsers slow a faster one to 10)"},
      {{"--record=a.mp4", "--record-size=641x480"},
       "'--record-size=641x480' is odd; video needs an even width and height"},
      {{"--record=a.webm", "--record-size=640x481"}, "'--record-size=640x481' is odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::string error;
    EXPECT_FALSE(Parse(c.arguments, &error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // An odd size is a GIF's to take.
  EXPECT_TRUE(Parse({"--record=a.gif", "--record-size=321x201"}));
}

TEST(Options, RecordingFormatComesFromTheExtension) {
  const std::pair<const char*, app::RecordFormat> good[] = {
      {"run.gif", app::RecordFormat::kGif},
      {"out/RUN.MP4", app::RecordFormat::kMp4},
      {"a.b.mkv", app::RecordFormat::kMkv},
      {"clip.WebM", app::RecordFormat::kWebm}};
  for (const auto& [file, format] : good) {
    SCOPED_TRACE(file);
    const auto options = Parse({std::string("--record=") + file});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->recordFormat, format);
    EXPECT_EQ(options->recordFile, file);
  }
  for (const char* file : {"run.avi", "gif", ".gifx", ""}) {
    SCOPED_TRACE(file);
    std::string error;
    EXPECT_FALSE(Parse({std::string("--record=") + file}, &error));
    EXPECT_NE(error.find("expected a file name ending in .gif, .mp4, .webm or .mkv"),
              std::string::npos)
        << error;
  }
}

TEST(Options, ScreenshotsAreTakenAtTheTitleOrAFrameOfTheScene) {
  const auto options = Parse(
      {"--screenshot=title:t.png", "--screenshot", "f264:dir/last.PNG", "--screenshot-aspect"});
  ASSERT_TRUE(options);
  ASSERT_EQ(options->screenshots.size(), 2u);
  EXPECT_EQ(options->screenshots[0].frame, 0);
  EXPECT_EQ(options->screenshots[0].path, "t.png");
  EXPECT_EQ(options->screenshots[1].frame, 264);
  EXPECT_EQ(options->screenshots[1].path, "dir/last.PNG");
  using Aspect = app::Options::Aspect;
  EXPECT_EQ(options->screenshotAspect, Aspect::kOn) << "given alone, the option means on";
  EXPECT_EQ(Parse({})->screenshotAspect, Aspect::kDefault);
  EXPECT_EQ(Parse({"--screenshot-aspect=off"})->screenshotAspect, Aspect::kOff);
  EXPECT_EQ(Parse({"--screenshot-aspect", "--fps=35"})->framesPerSecond, 35)
      << "alone, it takes nothing from the next argument";
  for (const char* bad : {"f0:a.png", "f265:a.png", "f01:a.png", "t3:a.png", "title:a.jpg",
                          "title.png", "title:.png", "f:a.png", "f1x:a.png"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(Parse({std::string("--screenshot=") + bad}, &error));
    EXPECT_EQ(error.rfind("invalid screenshot", 0), 0u) << error;
  }
}

TEST(Options, TwoOutputsNeverNameOneFile) {
  // Only the output written last would be left, and the run would end as if both were there.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // empty when the outputs are distinct
  };
  const Case cases[] = {
      {{"--checksums=run.gif", "--record=run.gif"},
       "'--checksums' and '--record' both write 'run.gif'"},
      {{"--record=./out//a.mkv", "--checksums=out/a.mkv"},
       "'--checksums' and '--record' both write 'out/a.mkv'"},
      {{"--screenshot=f5:a.png", "--screenshot=f6:a.png"},
       "'--screenshot' and '--screenshot' both write 'a.png'"},
      {{"--frames=fr/", "--checksums=fr/title.png"},
       "'--frames' and '--checksums' both write 'fr/title.png'"},
      {{"--frames=.", "--screenshot=f7:frame-0264.png"},
       "'--frames' and '--screenshot' both write 'frame-0264.png'"},
      {{"--frames=/tmp/x", "--screenshot=title:/tmp//x/frame-0001.png"},
       "'--frames' and '--screenshot' both write '/tmp/x/frame-0001.png'"},
      {{"--frames=fr", "--screenshot=f5:fr/frame-0265.png", "--checksums=fr/frames.crc"}, ""},
      {{"--frames=fr", "--screenshot=f5:fr/frame-01.png", "--screenshot=f6:fr/title.png.png"}, ""},
      {{"--checksums=a/../b.crc", "--record=b.crc.gif", "--screenshot=f1:b.png"}, ""},
      {{"--record=run.gif", "--checksums=run.gif", "--verify"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::string error;
    const auto options = Parse(c.arguments, &error);
    EXPECT_EQ(options.has_value(), c.message.empty());
    EXPECT_EQ(error, c.message);
  }
}

TEST(Options, PressesWhoseMomentNeverComesAreRefused) {
  struct Case {
    const char* press;
    std::string message;  // empty when taken
  };
  const Case cases[] = {
      {"a@f264", ""},
      {"a@t35", ""},
      {"a@f265", "invalid key press 'a@f265' (the scene has 264 frames)"},
      {"a@t36", "invalid key press 'a@t36' (the title pause has 36 ticks, t0 to t35)"},
      {"Esc@f99999999999", "invalid key press 'Esc@f99999999999' (the scene has 264 frames)"},
      {"Esc@t99999999999",
       "invalid key press 'Esc@t99999999999' (the title pause has 36 ticks, "
       "t0 to t35)"},
      {"a@t05", "invalid key press 'a@t05' (expected KEY@WHEN, see --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    std::string error;
    EXPECT_EQ(Parse({std::string("--press=") + c.press}, &error).has_value(), c.message.empty());
    EXPECT_EQ(error, c.message);
  }
}

// `before`, a NUL byte, then `after`.
std::string Nul(const std::string& before, const std::string& after) {
  return before + '\0' + after;
}

TEST(Options, AValueIsTakenOnlyWhenAllOfItIsValid) {
  // Arguments that come with a length (a test, the page) can hold a NUL byte, which would cut
  // a name short where the system is given it, and junk after a number would be lost.
  const std::pair<std::string, std::string> cases[] = {
      {"--fps=35junk", "invalid frame rate '35junk'"},
      {Nul("--fps=35", "junk"), "invalid frame rate '35\\x00junk'"},
      {Nul("--scale=2", ""), "invalid window scale '2\\x00'"},
      {Nul("--video=none", ""), "unknown video backend 'none\\x00'"},
      {Nul("--press=a@f1", ""), "invalid key press 'a@f1\\x00'"},
      {Nul("--frames=out", "/x"), "option '--frames' cannot take 'out\\x00/x'"},
      {Nul("--checksums=c", ".txt"), "option '--checksums' cannot take 'c\\x00.txt'"},
      {Nul("--record=a", ".gif"), "option '--record' cannot take 'a\\x00.gif'"},
      {Nul("--screenshot=f1:a", ".png"), "option '--screenshot' cannot take"},
      {Nul("--capture-dir=", ""), "option '--capture-dir' cannot take '\\x00'"},
  };
  for (const auto& [argument, message] : cases) {
    SCOPED_TRACE(message);
    std::string error;
    EXPECT_FALSE(Parse({argument}, &error));
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

TEST(Options, EveryRowOfTheTableCanBeUsed) {
  std::vector<std::string_view> names;
  for (const app::OptionRow& row : app::OptionTable()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.name.starts_with("--"));
    EXPECT_EQ(std::count(names.begin(), names.end(), row.name), 0) << "named twice";
    names.push_back(row.name);
    EXPECT_NE(row.set, nullptr);
    EXPECT_FALSE(row.help.empty());
    EXPECT_EQ(row.value.empty(), row.kind == app::ValueKind::kNone) << "--help names no value";
    EXPECT_EQ(row.words.empty(), row.kind != app::ValueKind::kWord);
    // A value that can be refused is named in its message.
    const bool refusable =
        row.kind == app::ValueKind::kWord || row.kind == app::ValueKind::kNumber ||
        row.kind == app::ValueKind::kPress || row.kind == app::ValueKind::kScreenshot ||
        row.kind == app::ValueKind::kMoment;
    if (refusable) {
      EXPECT_FALSE(row.refusal.empty());
    }
    for (const std::string_view word : row.words) {
      std::string error;
      EXPECT_TRUE(Parse({std::string(row.name) + "=" + std::string(word)}, &error)) << error;
    }
  }
}

TEST(Options, ThePageTakesOnlyTheOptionsItGivesAMeaning) {
  const std::string refused =
      "the page takes only fps=N, unpaced, press=KEY@WHEN, study, start=WHEN, loop, filter=NAME, "
      "brightness=N, contrast=N and saturation=N";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--fps=35", "--unpaced", "--press=a@f1", "--fps"}, ""},
      {{"--filter=crt", "--brightness=10", "--contrast=-5", "--saturation=20"}, ""},
      {{"--fps=35", "--checksums=x"}, refused},
      {{"-h"}, refused},
      {{"--fpsx=1"}, refused},
      {{"fps=1"}, refused},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EQ(app::RefusedOnThePage(arguments), message);
  }
}

TEST(Options, CloseMisspellingsGetASuggestion) {
  const std::pair<const char*, const char*> cases[] = {
      {"--frame=out", "unknown option '--frame'; did you mean '--frames'?"},
      {"--FPS=5", "unknown option '--FPS'; did you mean '--fps'?"},
      {"--screenshot-aspects",
       "unknown option '--screenshot-aspects'; did you mean '--screenshot-aspect'?"},
      {"--recrod=a.gif", "unknown option '--recrod'; did you mean '--record'?"},
      {"--xyzzy", "unknown option '--xyzzy'"},
      {"--v", "unknown option '--v'"},
  };
  for (const auto& [argument, message] : cases) {
    SCOPED_TRACE(argument);
    std::string error;
    EXPECT_FALSE(Parse({argument}, &error));
    EXPECT_EQ(error, message);
  }
}

TEST(Options, TheWindowsShape) {
  const auto defaults = Parse({});
  EXPECT_EQ(defaults->scale, 0) << "fit the display";
  EXPECT_TRUE(defaults->aspect);
  EXPECT_EQ(defaults->filter, app::Filter::kSharp);
  EXPECT_FALSE(defaults->fullscreen);
  EXPECT_FALSE(defaults->verbose);
  EXPECT_EQ(defaults->captureDirectory, "");
  const auto options = Parse({"--scale=2", "--aspect=off", "--filter=nearest", "--fullscreen",
                              "--capture-dir", "shots", "--verbose"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->scale, 2);
  EXPECT_FALSE(options->aspect);
  EXPECT_EQ(options->filter, app::Filter::kNearest);
  EXPECT_TRUE(options->fullscreen);
  EXPECT_TRUE(options->verbose);
  EXPECT_EQ(options->captureDirectory, "shots");
  EXPECT_FALSE(Parse({"--aspect=off", "--aspect=on"})->aspect == false);
  const std::pair<const char*, const char*> bad[] = {
      {"--scale=0", "invalid window scale '0'"},
      {"--scale=17", "invalid window scale '17'"},
      {"--scale=2x", "invalid window scale '2x'"},
      {"--aspect=4:3", "invalid aspect '4:3'"},
      {"--filter=linear", "unknown filter 'linear'"},
      {"--capture-dir=", "option '--capture-dir' needs a directory"},
      {"--fullscreen=yes", "option '--fullscreen' takes no value"},
  };
  for (const auto& [argument, message] : bad) {
    SCOPED_TRACE(argument);
    std::string error;
    EXPECT_FALSE(Parse({argument}, &error));
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

// The CRT look and the knobs: for the window and the captures that ask; GIF and MKV keep exact
// pixels, so a CRT recording of them is refused whichever option comes first.
TEST(Options, TheCrtLookAndThePictureControls) {
  const auto defaults = Parse({});
  EXPECT_FALSE(defaults->screenshotCrt);
  EXPECT_FALSE(defaults->recordCrt);
  EXPECT_EQ(defaults->brightness, 0);
  EXPECT_EQ(defaults->contrast, 0);
  EXPECT_EQ(defaults->saturation, 0);
  const auto options =
      Parse({"--filter=crt", "--screenshot-filter=crt", "--record-filter", "crt", "--record=a.mp4",
             "--brightness=-100", "--contrast", "100", "--saturation=-7"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->filter, app::Filter::kCrt);
  EXPECT_TRUE(options->screenshotCrt);
  EXPECT_TRUE(options->recordCrt);
  EXPECT_EQ(options->brightness, -100);
  EXPECT_EQ(options->contrast, 100);
  EXPECT_EQ(options->saturation, -7);
  EXPECT_FALSE(Parse({"--screenshot-filter=crt", "--screenshot-filter=exact"})->screenshotCrt);
  EXPECT_TRUE(Parse({"--record-filter=crt", "--record=a.webm", "--record-size=1066x800"}));
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"--brightness=101"}, "invalid brightness '101' (expected a whole number from -100 to 100)"},
      {{"--contrast=-101"}, "invalid contrast '-101'"},
      {{"--saturation=+5"}, "invalid saturation '+5'"},
      {{"--screenshot-filter=sharp"}, "unknown screenshot filter 'sharp' (expected exact or crt)"},
      {{"--record-filter=crt", "--record=a.gif"}, "'--record-filter=crt' is for an .mp4"},
      {{"--record=a.mkv", "--record-filter=crt"}, "'--record-filter=crt' is for an .mp4"},
      {{"--record=a.webm", "--record-filter=crt", "--record-size=1024x768"},
       "'--record-filter=crt' needs a recording 800 lines tall or more (2 pixels a scanline), not "
       "768"},
  };
  for (const auto& [arguments, message] : bad) {
    SCOPED_TRACE(arguments.front());
    std::string error;
    EXPECT_FALSE(Parse(arguments, &error));
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

TEST(Options, ShortHelpAndTheForcedConsole) {
  EXPECT_TRUE(Parse({"-h"})->help);
  EXPECT_TRUE(Parse({"--console=terminal"})->consoleIsTerminal);
  EXPECT_FALSE(Parse({})->consoleIsTerminal);
  std::string error;
  EXPECT_FALSE(Parse({"--console=pipe"}, &error));
  EXPECT_NE(error.find("unknown console 'pipe'"), std::string::npos) << error;
}

TEST(Options, HelpListsEveryOption) {
  const std::string help = app::HelpText();
  for (const char* name : {"--video", "--colors", "--frames", "--checksums", "--fps", "--unpaced",
                           "--press", "--verify", "--help", "--version", "--record", "--screenshot",
                           "--screenshot-aspect", "--console", "--help, -h", "Ctrl+F6"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
