// The installed program: `cmake --install` into a scratch DESTDIR puts every file in its place,
// and the installed binary verifies its pictures and shows its help from there; the desktop
// entry validates and the manual page renders without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/program_command.h"
#include "tests/run_helpers.h"
#include "tests/shell_command.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunShell;
using testing_support::ShellQuoted;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Installed : public testing::Test {
 protected:
  // One install for the whole suite.
  static void SetUpTestSuite() {
    destination = new testing_support::TemporaryDirectory("install");
    const auto result = RunShell("DESTDIR=" + ShellQuoted(destination->path.string()) + " " +
                                 ShellQuoted(CMAKE_COMMAND_PATH) + " --install " +
                                 ShellQuoted(INTRO_BUILD_DIR) + " --prefix /usr");
    installLog = new std::string(result.output);
    installStatus = result.status;
  }
  static void TearDownTestSuite() {
    delete destination;
    delete installLog;
  }
  void SetUp() override { ASSERT_EQ(installStatus, 0) << *installLog; }

  static fs::path Usr(const std::string& relative) { return *destination / "usr" / relative; }

  static testing_support::TemporaryDirectory* destination;
  static std::string* installLog;
  static int installStatus;
};

testing_support::TemporaryDirectory* Installed::destination = nullptr;
std::string* Installed::installLog = nullptr;
int Installed::installStatus = -1;

TEST_F(Installed, EveryFileIsInItsPlace) {
  std::vector<std::string> files = {"bin/vgaintro",
                                    "share/man/man1/vgaintro.1.gz",
                                    "share/applications/vgaintro.desktop",
                                    "share/icons/hicolor/scalable/apps/vgaintro.svg",
                                    "share/bash-completion/completions/vgaintro",
                                    "share/doc/vgaintro/README.md",
                                    "share/doc/vgaintro/QUIRKS.md",
                                    "share/doc/vgaintro/copyright",
                                    "share/doc/vgaintro/changelog.gz"};
#ifndef INTRO_LINK_MODULES
  files.push_back(INTRO_MODULE_DIR "/vgaintro-window.so");
  files.push_back(INTRO_MODULE_DIR "/vgaintro-ffmpeg.so");
#endif
  for (const std::string& relative : files) {
    SCOPED_TRACE(relative);
    const fs::path path = Usr(relative);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_GT(fs::file_size(path), 0u);
  }
  EXPECT_NE(fs::status(Usr("bin/vgaintro")).permissions() & fs::perms::others_exec,
            fs::perms::none);
  // Debian's compression: the maximum, with neither the file's name nor its time in the header.
  for (const char* relative : {"share/man/man1/vgaintro.1.gz", "share/doc/vgaintro/changelog.gz"}) {
    SCOPED_TRACE(relative);
    const auto header = RunShell("od -An -tx1 -N10 " + ShellQuoted(Usr(relative).string()), false);
    EXPECT_EQ(header.output, " 1f 8b 08 00 00 00 00 00 02 03\n") << "gzip -9n";
  }
  // Nothing outside the prefix.
  for (const auto& entry : fs::directory_iterator(destination->path))
    EXPECT_EQ(entry.path().filename(), "usr");
}

TEST_F(Installed, BinaryVerifiesAndHelpsFromOutsideTheTrees) {
  const std::string program =
      testing_support::EmulatorPrefix() + ShellQuoted(Usr("bin/vgaintro").string());
  const auto verify = RunShell("cd / && " + program + " --verify", false);
  EXPECT_EQ(verify.status, 0);
  EXPECT_EQ(verify.output, "265 of 265 pictures identical to the reference\n");

  const auto help = RunShell("cd / && " + program + " --help", false);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, testing_support::RunIntroProgram({"--help"}).standardOutput)
      << "the installed program is the one built";
  EXPECT_NE(help.output.find("--verify"), std::string::npos);

  // The manual's title line carries the version the program reports.
  const auto version = RunShell("cd / && " + program + " --version", false);
  ASSERT_EQ(version.status, 0);
  ASSERT_EQ(version.output.rfind("vgaintro ", 0), 0u) << version.output;
  const std::string number = version.output.substr(9, version.output.size() - 10);
  const std::string manual =
      RunShell("gzip -dc " + ShellQuoted(Usr("share/man/man1/vgaintro.1.gz").string()), false)
          .output;
  EXPECT_NE(manual.find("\n.TH VGAINTRO 1 "), std::string::npos);
  EXPECT_NE(manual.find("\"vgaintro " + number + "\""), std::string::npos) << "version " << number;
}

#ifndef INTRO_LINK_MODULES
// The installed program loads its modules from where they were installed, not from the build.
TEST_F(Installed, ModulesAreLoadedFromTheInstalledTree) {
  const testing_support::TemporaryDirectory output("installed-modules");
  const std::string video = (output / "a.mkv").string();
  const auto result = RunShell("cd / && env -u LD_DEBUG_OUTPUT LD_DEBUG=libs " +
                                   ShellQuoted(Usr("bin/vgaintro").string()) +
                                   " --video=none --unpaced --record=" + ShellQuoted(video) +
                                   " >/dev/null 2>" + ShellQuoted((output / "loader").string()),
                               false);
  EXPECT_EQ(result.status, 0) << ReadText(output / "loader").substr(0, 2000);
  EXPECT_GT(fs::file_size(video), 0u);
  const std::string module = Usr(INTRO_MODULE_DIR "/vgaintro-ffmpeg.so").lexically_normal();
  EXPECT_NE(ReadText(output / "loader").find("calling init: " + module), std::string::npos)
      << module;
}
#endif

TEST_F(Installed, DesktopEntryValidatesAndNamesInstalledFiles) {
  if (!testing_support::HaveProgram("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate is missing";
  const fs::path entry = Usr("share/applications/vgaintro.desktop");
  const auto result = RunShell("desktop-file-validate " + ShellQuoted(entry.string()));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "") << "no warning or hint either";

  // The icon and program it names are the ones installed beside it.
  const std::string text = ReadText(entry);
  const auto value = [&](const std::string& key) {
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  };
  EXPECT_TRUE(
      fs::is_regular_file(Usr("share/icons/hicolor/scalable/apps/" + value("Icon") + ".svg")))
      << value("Icon");
  EXPECT_TRUE(fs::is_regular_file(Usr("bin/" + value("TryExec")))) << value("TryExec");
  EXPECT_NE(value("Exec").find(value("TryExec")), std::string::npos) << value("Exec");
}

TEST_F(Installed, ManualRendersWithoutWarningsAndHasEverySection) {
  if (!testing_support::HaveProgram("man")) GTEST_SKIP() << "man is missing";
  const std::string page = ShellQuoted(Usr("share/man/man1/vgaintro.1.gz").string());
  // man's own choice of warnings (undefined macros), then every warning troff has: bad escapes,
  // lines that cannot be broken, ...
  for (const std::string warnings : {"--warnings", "--warnings=all"}) {
    const auto result =
        RunShell("MANWIDTH=80 LC_ALL=C.UTF-8 man " + warnings + " -l " + page + " 2>&1 >/dev/null");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "") << "man " << warnings;
  }
  const auto rendered = RunShell("MANWIDTH=80 LC_ALL=C.UTF-8 man -l " + page, false);
  ASSERT_EQ(rendered.status, 0);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "STANDARD INPUT AND OUTPUT",
        "EXIT STATUS", "FILES", "EXAMPLES", "HISTORY"}) {
    EXPECT_NE(rendered.output.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
}

// CPack runs dist/VerifyStaged.cmake on its staging tree before packing; a program there that
// fails --verify, or none at all, must stop the package.
TEST(Packaging, PackingStopsUnlessTheStagedProgramVerifies) {
  const testing_support::TemporaryDirectory directory("stage");
  const fs::path stage = directory / "staging";
  struct Case {
    const char* what;
    std::string program;  // the staged bin/vgaintro as a shell script; empty for none
    bool packs;
    std::string output;
  };
  const Case cases[] = {
      {"verifies",
       "[ \"$1\" = --verify ] || exit 3\necho '265 of 265 pictures identical to the reference'\n",
       true, "265 of 265 pictures identical to the reference"},
      {"differs",
       "echo 'frame-0042 differs from the reference; 1 of 265 pictures differ'\nexit 1\n", false,
       "does not draw the reference pictures: frame-0042 differs"},
      {"missing", "", false, "no bin/vgaintro under"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(stage);
    fs::create_directories(stage / "vgaintro-1.0.0-Linux/usr/bin");
    if (!c.program.empty()) {
      const fs::path program = stage / "vgaintro-1.0.0-Linux/usr/bin/vgaintro";
      std::ofstream(program) << "#!/bin/sh\n" << c.program;
      fs::permissions(program, fs::perms::owner_all);
    }
    const auto result =
        RunShell(ShellQuoted(CMAKE_COMMAND_PATH) +
                 " -DCPACK_TEMPORARY_INSTALL_DIRECTORY=" + ShellQuoted(stage.string()) + " -P " +
                 ShellQuoted(INTRO_SOURCE_DIR "/dist/VerifyStaged.cmake"));
    EXPECT_EQ(result.status == 0, c.packs) << result.output;
    EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
  }
}

}  // namespace
