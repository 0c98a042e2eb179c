// Files for the tests that write them: a fresh directory per test under the system's temporary
// folder, removed with its contents at the end, and a text file read back as its lines.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

class TemporaryDirectory {
 public:
  // The name says which test a directory left behind by a crash belongs to; the process id and
  // a count keep directories of tests running side by side apart.
  explicit TemporaryDirectory(const std::string& name) : path(FreshPath(name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // A path inside the directory (not created).
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

  const std::filesystem::path path;

 private:
  static std::filesystem::path FreshPath(const std::string& name) {
    static int made = 0;
    return std::filesystem::temp_directory_path() /
           ("intro-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
  }
};

// The lines of a text file, without their line ends; none when it cannot be read.
inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testing_support
