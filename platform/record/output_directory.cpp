// OutputDirectory and PendingFile on the POSIX *at calls: every name is resolved against the
// directory's descriptor, temporaries are made with O_CREAT | O_EXCL | O_NOFOLLOW (so no link
// or FIFO placed in the directory beforehand is ever opened), and a complete file replaces its
// final name with renameat, which replaces a link instead of following it.
#include "platform/record/output_directory.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr int kTemporaryAttempts = 16;

// Twelve hexadecimal digits from the kernel's random source, so another user cannot guess a
// temporary name and place something there first (O_EXCL would refuse it anyway).
std::string RandomSuffix() {
  std::uint8_t bytes[6] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (const std::uint8_t byte : bytes) {
    suffix += kDigits[byte >> 4];
    suffix += kDigits[byte & 0xF];
  }
  return suffix;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

PendingFile::PendingFile(OutputDirectory& directory, std::string finalName, std::string temporaryName, int descriptor)
    : owner(&directory), name(std::move(finalName)), temporary(std::move(temporaryName)), fd(descriptor) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : owner(other.owner),
      name(std::move(other.name)),
      temporary(std::exchange(other.temporary, {})),
      fd(std::exchange(other.fd, -1)),
      error(other.error) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    owner = other.owner;
    name = std::move(other.name);
    temporary = std::exchange(other.temporary, {});
    fd = std::exchange(other.fd, -1);
    error = other.error;
  }
  return *this;
}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Write(std::span<const std::uint8_t> bytes) {
  if (error != 0) return false;
  if (fd < 0) {
    error = EBADF;
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool PendingFile::Write(std::string_view text) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool PendingFile::Commit(Durability durability) {
  if (error == 0 && fd < 0) error = EBADF;
  if (error == 0 && durability == Durability::kSynced && ::fsync(fd) != 0) error = errno;
  if (fd >= 0) {
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    fd = -1;
  }
  if (error == 0 && ::renameat(owner->fd, temporary.c_str(), owner->fd, name.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return false;
  }
  temporary.clear();
  // The rename itself reaches the disk with the directory; some file systems cannot sync one.
  if (durability == Durability::kSynced) ::fsync(owner->fd);
  if (!owner->created.empty()) owner->committed.push_back(name);
  return true;
}

int PendingFile::CommitNew(std::string_view newName) {
  if (error == 0 && temporary.empty()) error = EBADF;
  if (fd >= 0) {
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    fd = -1;
  }
  if (error != 0) {
    Discard();
    return error;
  }
  const std::string target(newName);
  int code = 0;
  if (::renameat2(owner->fd, temporary.c_str(), owner->fd, target.c_str(), RENAME_NOREPLACE) != 0) {
    code = errno;
    // A file system without the flag: a hard link is refused just the same when the name is taken.
    if (code == EINVAL && ::linkat(owner->fd, temporary.c_str(), owner->fd, target.c_str(), 0) == 0) {
      ::unlinkat(owner->fd, temporary.c_str(), 0);
      code = 0;
    } else if (code == EINVAL) {
      code = errno;
    }
  }
  if (code == EEXIST) return code;
  if (code != 0) {
    error = code;
    Discard();
    return code;
  }
  temporary.clear();
  name = target;
  if (!owner->created.empty()) owner->committed.push_back(name);
  return 0;
}

void PendingFile::Discard() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (!temporary.empty() && owner != nullptr) ::unlinkat(owner->fd, temporary.c_str(), 0);
  temporary.clear();
}

std::pair<std::string, std::string> OutputDirectory::SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::unique_ptr<OutputDirectory> OutputDirectory::Open(const std::string& path, Creation creation,
                                                       DirectoryFailure& failure) {
  failure = {};
  std::vector<std::string> created;
  const auto undo = [&created] {
    for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
  };
  if (path.empty()) {
    failure = {path, creation == Creation::kCreate, ENOENT};
    return nullptr;
  }
  if (creation == Creation::kCreate) {
    // mkdir -p: every prefix ending before a slash, then the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      const std::string prefix = path.substr(0, slash);
      if (::mkdir(prefix.c_str(), 0777) == 0) {
        created.push_back(prefix);
      } else if (errno != EEXIST) {
        failure = {prefix, true, errno};
        undo();
        return nullptr;
      }
      if (slash == std::string::npos) break;
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure = {path, false, errno};
    undo();
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(path, fd, std::move(created)));
}

OutputDirectory::OutputDirectory(std::string directoryPath, int descriptor, std::vector<std::string> made)
    : path(std::move(directoryPath)), fd(descriptor), created(std::move(made)) {}

OutputDirectory::~OutputDirectory() {
  if (fd >= 0) ::close(fd);
}

bool OutputDirectory::Exists(std::string_view name) const {
  struct stat info {};
  return ::fstatat(fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int OutputDirectory::CreateTemporary(std::string_view name, std::string& temporary, int& error) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary = "." + std::string(name) + "." + RandomSuffix() + ".tmp";
    const int file = ::openat(fd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file >= 0) return file;
    error = errno;
    if (error != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

OutputDirectory::Entry OutputDirectory::Look(std::string_view name) {
  struct stat info {};
  if (::fstatat(fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Entry::kNothing;
  if (S_ISREG(info.st_mode)) return Entry::kRegularFile;
  return S_ISDIR(info.st_mode) ? Entry::kDirectory : Entry::kOther;
}

int OutputDirectory::FollowError(std::string_view name) {
  struct stat info {};
  return ::fstatat(fd, std::string(name).c_str(), &info, 0) == 0 ? 0 : errno;
}

std::string OutputDirectory::Refusal(std::string_view name) {
  switch (Look(name)) {
    case Entry::kNothing:
    case Entry::kRegularFile: return "";
    case Entry::kDirectory: return std::strerror(EISDIR);
    case Entry::kOther: break;
  }
  const int followError = FollowError(name);
  return followError != 0 ? std::strerror(followError) : "it exists and is not a regular file";
}

std::optional<PendingFile> OutputDirectory::Create(std::string_view name, int& error) {
  error = 0;
  if (!IsPlainName(name)) {
    error = EINVAL;
    return std::nullopt;
  }
  struct stat info {};
  const std::string finalName(name);
  if (::fstatat(fd, finalName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    error = EISDIR;
    return std::nullopt;
  }
  std::string temporary;
  const int file = CreateTemporary(name, temporary, error);
  if (file < 0) return std::nullopt;
  return PendingFile(*this, finalName, std::move(temporary), file);
}

int OutputDirectory::CheckWritable() {
  std::string temporary;
  int error = 0;
  const int file = CreateTemporary("write-test", temporary, error);
  if (file < 0) return error;
  ::close(file);
  ::unlinkat(fd, temporary.c_str(), 0);
  return 0;
}

void OutputDirectory::RemoveWhatWasMade() {
  for (const std::string& name : committed) ::unlinkat(fd, name.c_str(), 0);
  committed.clear();
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
  created.clear();
}

}  // namespace platform
