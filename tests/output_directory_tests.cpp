// Files that are never half-written: whatever another user has placed in the directory (links
// to their victims, FIFOs, files, directories) is never opened, and a file appears under its
// name only when complete; directories made for a failed run go again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/record/output_directory.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using platform::record::DirectoryFailure;
using platform::record::Durability;
using platform::record::OutputDirectory;
using testing_support::EntryNames;
using testing_support::ReadContents;
using testing_support::TemporaryDirectory;

std::unique_ptr<OutputDirectory> OpenExisting(const fs::path& path) {
  DirectoryFailure failure;
  return OutputDirectory::Open(path.string(), OutputDirectory::Creation::kMustExist, failure);
}

TEST(OutputDirectory, WhatOthersPlacedUnderTheNameIsReplacedNeverFollowed) {
  const TemporaryDirectory scratch("output-planted");
  const fs::path& root = scratch.path;
  const fs::path directory = root / "out";
  fs::create_directories(directory);
  const fs::path victim = root / "victim";
  std::ofstream(victim) << "precious";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"dangling link",
       [&](const fs::path& at) { fs::create_symlink(root / "created-through-link", at); }},
      {"link loop", [&](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
      {"FIFO", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"old file",
       [&](const fs::path& at) { std::ofstream(at) << "old contents, longer than the new"; }},
  };
  auto output = OpenExisting(directory);
  ASSERT_TRUE(output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = directory / "picture.png";
    c.plant(at);
    int error = 0;
    auto file = output->Create("picture.png", error);
    ASSERT_TRUE(file) << std::strerror(error);
    EXPECT_TRUE(file->Write("new"));
    EXPECT_TRUE(file->Commit(Durability::kSynced)) << std::strerror(file->Error());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    EXPECT_EQ(ReadContents(at), "new");
    EXPECT_EQ(EntryNames(directory), std::vector<std::string>{"picture.png"})
        << "no temporary left";
    fs::remove(at);
  }
  EXPECT_EQ(ReadContents(victim), "precious");
  EXPECT_FALSE(fs::exists(root / "created-through-link"));
}

TEST(OutputDirectory, AFileAppearsOnlyWhenCompleteUnderAnUnpredictableTemporaryName) {
  const TemporaryDirectory scratch("output-pending");
  const fs::path& directory = scratch.path;
  fs::create_directories(directory);
  std::ofstream(directory / "log.txt") << "the old log";
  auto output = OpenExisting(directory);
  ASSERT_TRUE(output);
  int error = 0;
  std::string firstTemporary;
  {
    auto first = output->Create("log.txt", error);
    auto second = output->Create("log.txt", error);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Write("half a l"));
    const auto names = EntryNames(directory);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(ReadContents(directory / "log.txt"), "the old log")
        << "the old file stays while the new is written";
    for (const std::string& name : names) {
      if (name == "log.txt") continue;
      EXPECT_EQ(name.rfind(".log.txt.", 0), 0u) << name;
      EXPECT_EQ(name.size(), std::string(".log.txt.").size() + 12 + 4) << name;
    }
    EXPECT_NE(names[0], names[1]) << "each temporary has its own name";
    // A failure of I/O done through the descriptor keeps the file from its name.
    ASSERT_GE(second->Descriptor(), 0);
    second->Fail(ENOSPC);
    EXPECT_FALSE(second->Commit(Durability::kSynced));
    EXPECT_EQ(second->Error(), ENOSPC);
    // Neither is committed: both go when their objects do.
  }
  EXPECT_EQ(EntryNames(directory), std::vector<std::string>{"log.txt"});
  EXPECT_EQ(ReadContents(directory / "log.txt"), "the old log");

  // A name taken by a directory is refused before anything is written.
  fs::create_directories(directory / "sub");
  EXPECT_FALSE(output->Create("sub", error));
  EXPECT_EQ(error, EISDIR);
  for (const char* bad : {"", ".", "..", "a/b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(output->Create(bad, error));
    EXPECT_EQ(error, EINVAL);
  }
}

TEST(OutputDirectory, OpenNamesThePathThatFailedAndWhy) {
  const TemporaryDirectory scratch("output-open");
  const fs::path& root = scratch.path;
  fs::create_directories(root);
  std::ofstream(root / "file") << "x";
  fs::create_symlink("nowhere", root / "dangling");
  fs::create_symlink("loop", root / "loop");
  struct Case {
    const char* path;
    OutputDirectory::Creation creation;
    const char* failedPath;
    bool creating;
    int code;
  };
  using enum OutputDirectory::Creation;
  const Case cases[] = {
      {"file", kMustExist, "file", false, ENOTDIR},
      {"file", kCreate, "file", false, ENOTDIR},
      {"file/sub", kCreate, "file/sub", true, ENOTDIR},
      {"dangling", kCreate, "dangling", false, ENOENT},
      {"dangling/sub", kCreate, "dangling/sub", true, ENOENT},
      {"loop", kCreate, "loop", false, ELOOP},
      {"loop/sub", kMustExist, "loop/sub", false, ELOOP},
      {"missing", kMustExist, "missing", false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DirectoryFailure failure;
    EXPECT_FALSE(OutputDirectory::Open((root / c.path).string(), c.creation, failure));
    EXPECT_EQ(failure.path, (root / c.failedPath).string());
    EXPECT_EQ(failure.creating, c.creating);
    EXPECT_EQ(failure.code, c.code) << std::strerror(failure.code);
  }
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(OutputDirectory, WhatAFailedRunMadeIsRemovedAndNothingElse) {
  const TemporaryDirectory scratch("output-undo");
  const fs::path& root = scratch.path;
  fs::create_directories(root / "kept");
  std::ofstream(root / "kept" / "theirs.png") << "x";
  DirectoryFailure failure;
  int error = 0;
  {
    // Made here, with two parents: everything goes.
    auto output = OutputDirectory::Open((root / "new/a/b").string(),
                                        OutputDirectory::Creation::kCreate, failure);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->CheckWritable(), 0);
    auto file = output->Create("frame-0001.png", error);
    ASSERT_TRUE(file && file->Write("png") && file->Commit(Durability::kUnsynced));
    output->RemoveWhatWasMade();
    EXPECT_FALSE(fs::exists(root / "new"));
  }
  {
    // Existing: the files it wrote stay, and so does everything else.
    auto output = OpenExisting(root / "kept");
    ASSERT_TRUE(output);
    auto file = output->Create("frame-0001.png", error);
    ASSERT_TRUE(file && file->Write("png") && file->Commit(Durability::kUnsynced));
    output->RemoveWhatWasMade();
    EXPECT_EQ(EntryNames(root / "kept"),
              (std::vector<std::string>{"frame-0001.png", "theirs.png"}));
  }
  {
    // Made here, but someone else put a file in it meanwhile: that file and its directory stay.
    auto output = OutputDirectory::Open((root / "shared").string(),
                                        OutputDirectory::Creation::kCreate, failure);
    ASSERT_TRUE(output);
    auto file = output->Create("frame-0001.png", error);
    ASSERT_TRUE(file && file->Commit(Durability::kUnsynced));
    std::ofstream(root / "shared" / "other") << "x";
    output->RemoveWhatWasMade();
    EXPECT_EQ(EntryNames(root / "shared"), std::vector<std::string>{"other"});
  }
}

TEST(OutputDirectory, SplitPath) {
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"log.txt", {".", "log.txt"}},
      {"a/b/log.txt", {"a/b", "log.txt"}},
      {"/log.txt", {"/", "log.txt"}},
      {"a/", {"a", ""}},
  };
  for (const auto& [path, parts] : cases)
    EXPECT_EQ(OutputDirectory::SplitPath(path), parts) << path;
}

}  // namespace
