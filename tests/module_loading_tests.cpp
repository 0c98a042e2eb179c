// The window and the FFmpeg recorders as modules loaded on use: a run that needs neither loads
// neither SDL nor FFmpeg (the loader's own list of what it loaded), and a module that cannot
// be had is a clear message and status 2, or the fallback the default video has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::RunIntroProgram;
using testing_support::RunOptions;
using testing_support::TemporaryDirectory;

// The shared objects the run loaded, from the dynamic loader's own report (LD_DEBUG=libs
// names each one as it runs its initialiser).
std::vector<std::string> LoadedLibraries(const std::string& loaderReport) {
  std::vector<std::string> libraries;
  const std::string marker = "calling init: ";
  for (std::size_t at = loaderReport.find(marker); at != std::string::npos;
       at = loaderReport.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    libraries.push_back(loaderReport.substr(start, loaderReport.find('\n', start) - start));
  }
  return libraries;
}

bool AnyNamed(const std::vector<std::string>& libraries, const std::string& part) {
  for (const std::string& library : libraries) {
    if (library.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(LoadOnUse, OnlyAWindowOrAVideoRecordingLoadsSdlOrFfmpeg) {
  const TemporaryDirectory directory("modules-loaded");
  struct Case {
    std::vector<std::string> arguments;
    bool sdl;
    bool ffmpeg;
    std::vector<std::string> environment = {"SDL_VIDEODRIVER"};
  };
  const std::string gif = (directory / "a.gif").string(), mp4 = (directory / "a.mp4").string();
  const Case cases[] = {
      {{"--version"}, false, false},
      {{"--video=none", "--unpaced"}, false, false},
      {{"--video=none", "--unpaced", "--record=" + gif}, false, false},
      // The control: the loader's report does name them when they are loaded.
      {{"--video=none", "--unpaced", "--record=" + mp4}, false, true},
      // (Mesa's allocations under SDL would be the sanitizer build's leaks; the program's own
      // memory is checked headless, under valgrind.)
      {{"--video=window", "--unpaced"},
       true,
       false,
       {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    RunOptions options;
    options.environment = c.environment;
    options.environment.insert(options.environment.end(), {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT"});
    const auto result = RunIntroProgram(c.arguments, options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    const auto libraries = LoadedLibraries(result.standardError);
    ASSERT_FALSE(libraries.empty()) << "no loader report: " << result.standardError.substr(0, 400);
    EXPECT_EQ(AnyNamed(libraries, "libSDL2"), c.sdl);
    // (FFmpeg's hardware decoders bring Xlib as well.)
    if (!c.ffmpeg) {
      EXPECT_EQ(AnyNamed(libraries, "libX11"), c.sdl);
    }
    EXPECT_EQ(AnyNamed(libraries, "vgaintro-window.so"), c.sdl);
    EXPECT_EQ(AnyNamed(libraries, "libavcodec"), c.ffmpeg);
    EXPECT_EQ(AnyNamed(libraries, "libavformat"), c.ffmpeg);
    EXPECT_EQ(AnyNamed(libraries, "vgaintro-ffmpeg.so"), c.ffmpeg);
  }
}

// A folder of modules that cannot serve: empty, a file that is no shared object under the
// module's name, or the other module under it.
struct BrokenModules {
  std::string name;
  std::string messagePart;
};

void Furnish(const fs::path& folder, const std::string& name, const std::string& file) {
  fs::create_directories(folder);
  const fs::path built = fs::path(INTRO_BINARY).parent_path();
  if (name == "not a shared object") std::ofstream(folder / file) << "not ELF\n";
  if (name == "another module") fs::copy_file(built / "vgaintro-window.so", folder / file);
}

TEST(LoadOnUse, AVideoRecordingWithoutItsModuleIsRefusedWithStatusTwo) {
  const BrokenModules cases[] = {
      {"empty", "the FFmpeg module is missing (no vgaintro-ffmpeg.so in "},
      {"not a shared object", "the FFmpeg module cannot be loaded ("},
      {"another module", "is not a module of this program (no vgaintro_video_module)"},
  };
  for (const BrokenModules& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory directory("modules-video");
    const fs::path modules = directory / "modules";
    Furnish(modules, c.name, "vgaintro-ffmpeg.so");
    for (const char* extension : {"mp4", "webm", "mkv"}) {
      const fs::path output = directory / "out" / (std::string("a.") + extension);
      fs::create_directories(output.parent_path());
      RunOptions options;
      options.environment = {"VGAINTRO_MODULE_DIR=" + modules.string()};
      const auto result = RunIntroProgram({"--video=none", "--record=" + output.string()}, options);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(
          result.standardError.rfind("vgaintro: cannot record '" + output.string() + "': ", 0), 0u)
          << result.standardError;
      EXPECT_NE(result.standardError.find(c.messagePart), std::string::npos)
          << result.standardError;
      EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
      EXPECT_TRUE(EntryNames(output.parent_path()).empty()) << "nothing left behind";
      if (c.name == "not a shared object") {
        EXPECT_NE(result.standardError.find("); install libavcodec"), std::string::npos)
            << result.standardError;
      }
    }
  }
}

TEST(LoadOnUse, WithoutTheWindowModuleAWindowIsRefusedAndTheDefaultFallsBack) {
  const BrokenModules cases[] = {
      {"empty", "the window module is missing (no vgaintro-window.so in "},
      {"not a shared object", "the window module cannot be loaded ("},
  };
  for (const BrokenModules& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory directory("modules-window");
    const fs::path modules = directory / "modules";
    Furnish(modules, c.name, "vgaintro-window.so");
    RunOptions options;
    options.environment = {"VGAINTRO_MODULE_DIR=" + modules.string()};
    const auto asked = RunIntroProgram({"--video=window"}, options);
    EXPECT_EQ(asked.status, 2);
    EXPECT_EQ(asked.standardError.rfind("vgaintro: cannot open a window: " + c.messagePart, 0), 0u)
        << asked.standardError;
    EXPECT_EQ(asked.standardOutput, "") << "nothing was run";

    const std::string log = (directory / "log.txt").string();
    const auto fallback = RunIntroProgram({"--unpaced", "--checksums=" + log}, options);
    EXPECT_EQ(fallback.status, 0) << fallback.standardError;
    EXPECT_EQ(fallback.standardError.rfind("vgaintro: no display (" + c.messagePart, 0), 0u)
        << fallback.standardError;
    EXPECT_NE(fallback.standardError.find("; running without one (--video=none)\n"),
              std::string::npos)
        << fallback.standardError;
    EXPECT_EQ(testing_support::ReadLines(log).size(), 265u) << "the whole run, headless";
  }
}

TEST(LoadOnUse, AHeadlessRunNeedsNoModule) {
  const TemporaryDirectory directory("modules-none");
  RunOptions options;
  options.environment = {"VGAINTRO_MODULE_DIR=" + (directory / "nothing").string()};
  const std::string gif = (directory / "a.gif").string();
  const auto result =
      RunIntroProgram({"--video=none", "--unpaced", "--quiet", "--record=" + gif}, options);
  EXPECT_EQ(result.status, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(fs::is_regular_file(gif));
}

}  // namespace
