// --verify: the comparison of a run's checksum lines with the reference, the whole run in
// this process against the built-in reference and against references with one picture
// changed, and the program's one line and exit status from a redirected command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/reference_checksums.h"
#include "app/verify.h"
#include "tests/run_helpers.h"
#include "tests/test_files.h"

namespace {

const std::string kAllIdentical = "265 of 265 pictures identical to the reference";

struct VerifyResult {
  int status = -1;
  std::string output;
};

VerifyResult VerifyAgainst(std::span<const std::string_view> reference) {
  std::FILE* out = std::tmpfile();
  VerifyResult result;
  result.status = app::Verify(reference, out);
  std::rewind(out);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) result.output += buffer;
  std::fclose(out);
  return result;
}

TEST(Verify, ComparisonNamesTheFirstDifferenceAndCountsEvery) {
  const std::vector<std::string_view> reference = {
      "title 00000001 0000000a", "frame-0001 00000002 0000000a", "frame-0002 00000003 0000000a"};
  struct Case {
    const char* what;
    std::vector<std::string_view> actual;
    std::string line;
  };
  const Case cases[] = {
      {"identical",
       {"title 00000001 0000000a", "frame-0001 00000002 0000000a", "frame-0002 00000003 0000000a"},
       "3 of 3 pictures identical to the reference"},
      {"palette differs",
       {"title 00000001 0000000a", "frame-0001 00000002 0000000b", "frame-0002 00000003 0000000a"},
       "frame-0001 differs from the reference (00000002 0000000b, expected 00000002 0000000a); 1 "
       "of 3 pictures differ"},
      {"two differ, the first named",
       {"title 00000009 0000000a", "frame-0001 00000002 0000000a", "frame-0002 00000009 0000000a"},
       "title differs from the reference (00000009 0000000a, expected 00000001 0000000a); 2 of 3 "
       "pictures differ"},
      {"run ended early",
       {"title 00000001 0000000a"},
       "frame-0001 is missing (the run ended after title); 2 of 3 pictures differ"},
      {"nothing shown", {}, "title is missing (the run showed no picture); 3 of 3 pictures differ"},
      {"one more than the reference",
       {"title 00000001 0000000a", "frame-0001 00000002 0000000a", "frame-0002 00000003 0000000a",
        "frame-0003 00000004 0000000a"},
       "frame-0003 is not in the reference; 1 of 4 pictures differ"},
      {"out of order",
       {"title 00000001 0000000a", "frame-0002 00000003 0000000a", "frame-0001 00000002 0000000a"},
       "frame-0002 came where the reference has frame-0001; 2 of 3 pictures differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app::ReportLine(app::Compare(c.actual, reference)), c.line);
  }
}

TEST(Verify, BuiltInReferenceIsTheTestsReferenceFile) {
  const auto file = testing_support::ReadLines(INTRO_SOURCE_DIR "/tests/expected/frames.crc");
  const auto builtIn = app::ReferenceChecksums();
  ASSERT_EQ(builtIn.size(), file.size())
      << "the program was built from another tests/expected/frames.crc";
  for (std::size_t i = 0; i < file.size(); ++i) ASSERT_EQ(builtIn[i], file[i]) << "line " << i + 1;
}

TEST(Verify, WholeRunMatchesTheBuiltInReference) {
  ASSERT_EQ(app::ReferenceChecksums().size(), 265u);
  const VerifyResult result = VerifyAgainst(app::ReferenceChecksums());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kAllIdentical + "\n");
}

TEST(Verify, AChangedOrMissingReferenceLineFailsAndIsNamed) {
  const auto builtIn = app::ReferenceChecksums();
  struct Case {
    std::size_t changed;  // the line given a wrong framebuffer checksum
    std::string name;
  };
  for (const Case& c : {Case{0, "title"}, Case{42, "frame-0042"}, Case{264, "frame-0264"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(builtIn.begin(), builtIn.end());
    std::string& line = lines[c.changed];
    const std::size_t crc = line.find(' ') + 1;
    line[crc] = line[crc] == '0' ? '1' : '0';
    const std::vector<std::string_view> reference(lines.begin(), lines.end());
    const VerifyResult result = VerifyAgainst(reference);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind(c.name + " differs from the reference (", 0), 0u)
        << result.output;
    EXPECT_NE(result.output.find("); 1 of 265 pictures differ\n"), std::string::npos)
        << result.output;
  }

  const std::vector<std::string_view> shortened(builtIn.begin(), builtIn.end() - 1);
  const VerifyResult result = VerifyAgainst(shortened);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "frame-0264 is not in the reference; 1 of 265 pictures differ\n");
}

// A redirected input would end the scene at its first key poll and a redirected output would
// take the text off the picture; --verify runs as from a terminal whatever they are.
TEST(Verify, ProgramPrintsOneLineWhateverItsStandardStreamsAre) {
  testing_support::RunOptions fromFile;
  fromFile.inputFile = INTRO_SOURCE_DIR "/tests/expected/frames.crc";
  testing_support::RunOptions piped;
  piped.pipeInput = true;
  piped.pipedInput = "";
  piped.pipeOutput = true;
  for (const auto& options : {fromFile, piped}) {
    const auto result = testing_support::RunIntroProgram({"--verify"}, options);
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, kAllIdentical + "\n");
    EXPECT_EQ(result.standardError, "");
  }
}

}  // namespace
