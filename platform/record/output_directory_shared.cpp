// The parts of OutputDirectory and PendingFile that are the same on every system: moving a
// pending file, writing text, naming a file by its directory, and creating one. The calls that
// touch the file system are in output_directory.cpp (POSIX) and output_directory_windows.cpp.
#include <cstring>
#include <utility>

#include "platform/record/output_directory.h"

namespace platform::record {

void PendingFile::TakeFrom(PendingFile& other) {
  owner = other.owner;
  remembered = other.remembered;
  std::memcpy(name, other.name, sizeof name);
  std::memcpy(temporary, other.temporary, sizeof temporary);
  other.temporary[0] = '\0';
  fd = std::exchange(other.fd, -1);
  error = other.error;
  slot = std::exchange(other.slot, -1);
}

PendingFile::PendingFile(PendingFile&& other) noexcept { TakeFrom(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    TakeFrom(other);
  }
  return *this;
}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Write(std::string_view text) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  const auto [folder, name] = OutputDirectory::SplitPath(path);
  std::optional<FileIdentity> identity = IdentifyDirectory(folder);
  if (identity) identity->name = name;
  return identity;
}

std::optional<PendingFile> OutputDirectory::Create(std::string_view name, int& error) {
  PendingFile file;
  error = Start(file, name);
  if (error != 0) return std::nullopt;
  return file;
}

}  // namespace platform::record
