// Runs the built intro program as a child process, for tests of the whole program.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;                    // exit status, or -1 when the program did not exit normally
  int signal = 0;                     // the signal that ended it, if one did
  bool timedOut = false;              // killed after RunOptions::timeoutMilliseconds
  bool smallDiskUnavailable = false;  // this machine cannot mount one (see RunOptions)
  std::string standardOutput;
  std::string standardError;
};

struct RunOptions {
  // Standard input: this file, or /dev/null when empty, or a pipe carrying pipedInput.
  std::string inputFile;
  bool pipeInput = false;
  std::string pipedInput;
  // Keep the input pipe open (no end of input) until the program has exited.
  bool keepInputOpen = false;
  // Send this signal to the program (0: none) after the delay, and not before the program is
  // ready: signalWhen (when set) returns true, or, with signalOnceOutputWritten, its standard
  // output (a stalled pipe or a file) holds bytes. Both are looked at every few milliseconds, so a
  // loaded machine's slow start does not get the signal before the program's handlers are there;
  // after kSignalReadinessLimitMilliseconds the signal goes anyway and the test's checks fail.
  int signal = 0;
  int signalAfterMilliseconds = 0;
  std::function<bool()> signalWhen;
  bool signalOnceOutputWritten = false;
  // Standard output into a pipe rather than a regular file, or to /dev/null (the console, so
  // text is drawn on the picture).
  bool pipeOutput = false;
  bool discardOutput = false;
  // Standard output into a pipe of this many bytes that nobody reads (0: not so).
  int stalledOutputPipeBytes = 0;
  // Standard output into a pipe whose reader has gone.
  bool brokenOutputPipe = false;
  // Standard output to this file, opened after the small disk is mounted.
  std::string outputFile;
  // Descriptors closed before the program starts (0, 1, 2).
  std::vector<int> closedDescriptors;
  // NAME=VALUE entries set in the environment (VALUE may be empty); a NAME alone removes it.
  std::vector<std::string> environment;
  // Resource limits set for the program alone (RLIMIT_FSIZE, RLIMIT_NPROC, ...), the soft and
  // the hard limit both, as prlimit or ulimit in a shell would.
  std::vector<std::pair<int, unsigned long>> limits;
  // Run as an unprivileged user id no other process has, for whom RLIMIT_NPROC counts (root is
  // not held to it) and counts this program alone; the files it writes must then be where
  // anyone may write.
  bool unprivileged = false;
  // Signals the program starts with ignored, as under nohup or in a background job.
  std::vector<int> ignoredSignals;
  // Kill the program with SIGKILL when it has not ended after this long (0: wait for ever).
  int timeoutMilliseconds = 0;
  // A small tmpfs of smallDiskKilobytes mounted on smallDisk for the program alone (in its own
  // mount namespace), first filled with a copy of the files of smallDiskSeed; when the program
  // has ended, its contents are copied to smallDisk + ".after" for the test to look at.
  std::string smallDisk;
  int smallDiskKilobytes = 0;
  std::string smallDiskSeed;
};

inline constexpr int kSignalReadinessLimitMilliseconds = 60'000;

// Readiness for RunOptions::signalWhen: the pending temporary of the file that will become
// `path` holds at least `lines` whole lines.
std::function<bool()> PendingFileHasLines(const std::string& path, std::size_t lines);

// Runs INTRO_BINARY with the arguments.
RunResult RunIntroProgram(const std::vector<std::string>& arguments,
                          const RunOptions& options = {});

}  // namespace testing_support
