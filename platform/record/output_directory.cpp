// OutputDirectory and PendingFile on the POSIX *at calls: every name is resolved against the
// directory's descriptor, temporaries are made with O_CREAT | O_EXCL | O_NOFOLLOW (so no link
// or FIFO placed in the directory beforehand is ever opened), and a complete file replaces its
// final name with renameat, which replaces a link instead of following it.
#include "platform/record/output_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console/exit_signals.h"

namespace platform::record {
namespace {

constexpr int kTemporaryAttempts = 16;

constexpr std::size_t kSuffixDigits = 12;

// Twelve hexadecimal digits from the kernel's random source, so another user cannot guess a
// temporary name and place something there first (O_EXCL would refuse it anyway).
void WriteRandomSuffix(char* out) {
  std::uint8_t bytes[kSuffixDigits / 2] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t byte : bytes) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0xF];
  }
}

// A name of the directory as a terminated string in `out` (kNameMax characters and the
// terminator); false when it is longer than any entry's name can be.
bool CopyName(std::string_view name, char* out) {
  if (name.size() > kNameMax) return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

// The same for the calls that only look at an entry.
struct EntryName {
  explicit EntryName(std::string_view name) : fits(CopyName(name, text)) {}
  char text[kNameMax + 1];
  bool fits;
};

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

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

bool PendingFile::Commit(Durability durability) {
  if (error == 0 && fd < 0) error = EBADF;
  if (error == 0 && durability == Durability::kSynced && ::fsync(fd) != 0) error = errno;
  if (fd >= 0) {
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    fd = -1;
  }
  if (error == 0 && ::renameat(owner->fd, temporary, owner->fd, name) != 0) error = errno;
  if (error != 0) {
    Discard();
    return false;
  }
  temporary[0] = '\0';
  console::ForgetTemporary(std::exchange(slot, -1));
  // The rename itself reaches the disk with the directory; some file systems cannot sync one.
  if (durability == Durability::kSynced) ::fsync(owner->fd);
  if (remembered && !owner->created.empty()) owner->committed.emplace_back(name);
  return true;
}

int PendingFile::CommitNew(std::string_view newName) {
  if (error == 0 && temporary[0] == '\0') error = EBADF;
  if (fd >= 0) {
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    fd = -1;
  }
  if (error != 0) {
    Discard();
    return error;
  }
  char target[kNameMax + 1];
  int code = CopyName(newName, target) ? 0 : ENAMETOOLONG;
  if (code == 0 && ::renameat2(owner->fd, temporary, owner->fd, target, RENAME_NOREPLACE) != 0) {
    code = errno;
    // A file system without the flag: a hard link is refused just the same when the name is taken.
    if (code == EINVAL && ::linkat(owner->fd, temporary, owner->fd, target, 0) == 0) {
      ::unlinkat(owner->fd, temporary, 0);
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
  temporary[0] = '\0';
  console::ForgetTemporary(std::exchange(slot, -1));
  std::memcpy(name, target, sizeof name);
  if (remembered && !owner->created.empty()) owner->committed.emplace_back(name);
  return 0;
}

void PendingFile::Discard() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (temporary[0] != '\0' && owner != nullptr) ::unlinkat(owner->fd, temporary, 0);
  temporary[0] = '\0';
  console::ForgetTemporary(std::exchange(slot, -1));
}

std::optional<FileIdentity> IdentifyDirectory(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, ""};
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

OutputDirectory::OutputDirectory(std::string directoryPath, int descriptor,
                                 std::vector<std::string> made)
    : path(std::move(directoryPath)), fd(descriptor), created(std::move(made)) {}

OutputDirectory::~OutputDirectory() {
  if (fd >= 0) ::close(fd);
}

FileIdentity OutputDirectory::Identity() const {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return FileIdentity{info.st_dev, info.st_ino, ""};
}

bool OutputDirectory::Exists(std::string_view name) const {
  struct stat info {};
  const EntryName entry(name);
  return entry.fits && ::fstatat(fd, entry.text, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> OutputDirectory::EntryNames() const {
  std::vector<std::string> names;
  // A descriptor of its own, which closedir closes; it reads the directory this one opened.
  const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

void OutputDirectory::Remove(std::string_view name) {
  const EntryName entry(name);
  if (entry.fits && IsPlainName(name)) ::unlinkat(fd, entry.text, 0);
}

int OutputDirectory::CreateTemporary(std::string_view name, char* temporary, int& slot,
                                     int& error) {
  // "." NAME "." SUFFIX ".tmp", NAME cut short so that the whole stays within kNameMax: the
  // random suffix alone keeps it apart from other temporaries.
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kExtra = 2 + kSuffixDigits + kEnd.size();
  const std::string_view kept = name.substr(0, std::min(name.size(), kNameMax - kExtra));
  char* suffix = temporary + 1 + kept.size() + 1;
  temporary[0] = '.';
  std::memcpy(temporary + 1, kept.data(), kept.size());
  suffix[-1] = '.';
  CopyName(kEnd, suffix + kSuffixDigits);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    WriteRandomSuffix(suffix);
    // Remembered before it exists, so that no moment leaves it behind unknown.
    slot = console::RememberTemporary(fd, temporary);
    const int file =
        ::openat(fd, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file >= 0) return file;
    error = errno;
    console::ForgetTemporary(std::exchange(slot, -1));
    if (error != EEXIST) break;
  }
  temporary[0] = '\0';
  return -1;
}

OutputDirectory::Entry OutputDirectory::Look(std::string_view name) {
  struct stat info {};
  const EntryName entry(name);
  if (!entry.fits || ::fstatat(fd, entry.text, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return Entry::kNothing;
  if (S_ISREG(info.st_mode)) return Entry::kRegularFile;
  return S_ISDIR(info.st_mode) ? Entry::kDirectory : Entry::kOther;
}

int OutputDirectory::FollowError(std::string_view name) {
  struct stat info {};
  const EntryName entry(name);
  if (!entry.fits) return ENAMETOOLONG;
  return ::fstatat(fd, entry.text, &info, 0) == 0 ? 0 : errno;
}

std::string OutputDirectory::Refusal(std::string_view name) {
  switch (Look(name)) {
    case Entry::kNothing:
    case Entry::kRegularFile:
      return "";
    case Entry::kDirectory:
      return std::strerror(EISDIR);
    case Entry::kOther:
      break;
  }
  const int followError = FollowError(name);
  return followError != 0 ? std::strerror(followError) : "it exists and is not a regular file";
}

int OutputDirectory::Start(PendingFile& file, std::string_view name, bool remember) {
  file.Discard();
  file = PendingFile();
  if (!IsPlainName(name)) return EINVAL;
  if (!CopyName(name, file.name)) return ENAMETOOLONG;
  struct stat info {};
  if (::fstatat(fd, file.name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return EISDIR;
  int error = 0;
  const int descriptor = CreateTemporary(name, file.temporary, file.slot, error);
  if (descriptor < 0) return error;
  file.owner = this;
  file.remembered = remember;
  file.fd = descriptor;
  return 0;
}

int OutputDirectory::CheckWritable() {
  char temporary[kNameMax + 1];
  int error = 0, slot = -1;
  const int file = CreateTemporary("write-test", temporary, slot, error);
  if (file < 0) return error;
  ::close(file);
  ::unlinkat(fd, temporary, 0);
  console::ForgetTemporary(slot);
  return 0;
}

void OutputDirectory::RemoveMade(std::string_view name) {
  const EntryName entry(name);
  if (!created.empty() && entry.fits) ::unlinkat(fd, entry.text, 0);
}

void OutputDirectory::RemoveWhatWasMade() {
  for (const std::string& name : committed) ::unlinkat(fd, name.c_str(), 0);
  committed.clear();
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
  created.clear();
}

}  // namespace platform::record
