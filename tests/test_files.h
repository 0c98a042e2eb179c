// Files for the tests that write them: a fresh directory per test under the system's temporary
// folder, removed with its contents at the end, and a text file read back as its lines.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
           ("vgaintro-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
  }
};

// The lines of a text file, without their line ends; none when it cannot be read.
inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole contents of a file, bytes as they are; empty when it cannot be read.
inline std::string ReadContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
inline std::vector<std::string> EntryNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The paths in a directory and every directory below it whose names start with a dot: the
// temporaries a run left behind.
inline std::vector<std::string> TemporariesUnder(const std::filesystem::path& root) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (entry.path().filename().string().starts_with(".")) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace testing_support
