// OutputDirectory and PendingFile on Windows' wide-character calls: the directory is held open
// while it is written into, temporaries are created with CREATE_NEW (so no file, link or
// junction placed there beforehand is ever opened), and a complete file replaces its final name
// with MoveFileEx, which replaces a link instead of following it. Errors come back as the errno
// values the callers share with POSIX.
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/record/output_directory.h"

namespace platform::record {
namespace {

constexpr int kTemporaryAttempts = 16;
constexpr std::size_t kSuffixDigits = 12;
// Room for a directory path and a name in UTF-16, kept on the stack so that starting a file
// allocates nothing.
constexpr int kWidePathUnits = 2048;

// The errno value the callers know for a Windows error.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// `directory` "\" `name` in UTF-16 into `out`; false when it does not fit or is not UTF-8.
bool WidePath(std::string_view directory, std::string_view name, wchar_t* out) {
  int length = 0;
  if (!directory.empty()) {
    length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, directory.data(),
                                   static_cast<int>(directory.size()), out, kWidePathUnits - 2);
    if (length <= 0) return false;
    if (!name.empty() && out[length - 1] != L'\\' && out[length - 1] != L'/') out[length++] = L'\\';
  }
  if (!name.empty()) {
    const int more = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                           static_cast<int>(name.size()), out + length,
                                           kWidePathUnits - 1 - length);
    if (more <= 0) return false;
    length += more;
  }
  out[length] = L'\0';
  return true;
}

// Twelve hexadecimal digits from the system's random source, so another user cannot guess a
// temporary name and place something there first (CREATE_NEW would refuse it anyway).
void WriteRandomSuffix(char* out) {
  std::uint8_t bytes[kSuffixDigits / 2] = {};
  ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t byte : bytes) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0xF];
  }
}

bool CopyName(std::string_view name, char* out) {
  if (name.size() > kNameMax) return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

// One component: no separator of either kind and no ':', which would name a drive or a file's
// alternate stream.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

// The attributes of an entry, links not followed; INVALID_FILE_ATTRIBUTES when there is none.
DWORD AttributesOf(std::string_view directory, std::string_view name) {
  wchar_t path[kWidePathUnits];
  if (!WidePath(directory, name, path)) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(path);
}

bool RemoveEntry(std::string_view directory, std::string_view name) {
  wchar_t path[kWidePathUnits];
  return WidePath(directory, name, path) && ::DeleteFileW(path) != 0;
}

bool RemoveDirectoryAt(const std::string& directory) {
  wchar_t path[kWidePathUnits];
  return WidePath(directory, "", path) && ::RemoveDirectoryW(path) != 0;
}

}  // namespace

bool PendingFile::Write(std::span<const std::uint8_t> bytes) {
  if (error != 0) return false;
  if (fd < 0) {
    error = EBADF;
    return false;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr)) {
      error = ErrnoOf(::GetLastError());
      return false;
    }
    bytes = bytes.subspan(written);
  }
  return true;
}

bool PendingFile::Commit(Durability durability) {
  if (error == 0 && fd < 0) error = EBADF;
  if (error == 0 && durability == Durability::kSynced &&
      !::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))))
    error = ErrnoOf(::GetLastError());
  if (fd >= 0) {
    if (::_close(fd) != 0 && error == 0) error = errno;
    fd = -1;
  }
  wchar_t from[kWidePathUnits];
  wchar_t to[kWidePathUnits];
  if (error == 0 && (!WidePath(owner->path, temporary, from) || !WidePath(owner->path, name, to)))
    error = ENAMETOOLONG;
  const DWORD flags =
      MOVEFILE_REPLACE_EXISTING | (durability == Durability::kSynced ? MOVEFILE_WRITE_THROUGH : 0);
  if (error == 0 && !::MoveFileExW(from, to, flags)) error = ErrnoOf(::GetLastError());
  if (error != 0) {
    Discard();
    return false;
  }
  temporary[0] = '\0';
  if (remembered && !owner->created.empty()) owner->committed.emplace_back(name);
  return true;
}

int PendingFile::CommitNew(std::string_view newName) {
  if (error == 0 && temporary[0] == '\0') error = EBADF;
  if (fd >= 0) {
    if (::_close(fd) != 0 && error == 0) error = errno;
    fd = -1;
  }
  if (error != 0) {
    Discard();
    return error;
  }
  char target[kNameMax + 1];
  wchar_t from[kWidePathUnits];
  wchar_t to[kWidePathUnits];
  int code = CopyName(newName, target) && WidePath(owner->path, temporary, from) &&
                     WidePath(owner->path, target, to)
                 ? 0
                 : ENAMETOOLONG;
  // Without MOVEFILE_REPLACE_EXISTING a name that is taken (by anything) is refused.
  if (code == 0 && !::MoveFileExW(from, to, 0)) code = ErrnoOf(::GetLastError());
  if (code == EEXIST) return code;
  if (code != 0) {
    error = code;
    Discard();
    return code;
  }
  temporary[0] = '\0';
  std::memcpy(name, target, sizeof name);
  if (remembered && !owner->created.empty()) owner->committed.emplace_back(name);
  return 0;
}

void PendingFile::Discard() {
  if (fd >= 0) ::_close(fd);
  fd = -1;
  if (temporary[0] != '\0' && owner != nullptr) RemoveEntry(owner->path, temporary);
  temporary[0] = '\0';
}

namespace {

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                      ""};
}

std::string Utf8Of(const wchar_t* wide) {
  const int units = static_cast<int>(std::wcslen(wide));
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide, units, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

std::optional<FileIdentity> IdentifyDirectory(const std::string& path) {
  wchar_t wide[kWidePathUnits];
  if (path.empty() || !WidePath(path, "", wide)) return std::nullopt;
  const HANDLE handle =
      ::CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOf(handle);
  ::CloseHandle(handle);
  return identity;
}

FileIdentity OutputDirectory::Identity() const {
  const std::optional<FileIdentity> identity =
      IdentityOf(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
  return identity ? *identity : FileIdentity{};
}

std::vector<std::string> OutputDirectory::EntryNames() const {
  std::vector<std::string> names;
  wchar_t pattern[kWidePathUnits];
  if (!WidePath(path, "*", pattern)) return names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8Of(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

// DeleteFileW removes a link itself and refuses a directory.
void OutputDirectory::Remove(std::string_view name) {
  if (IsPlainName(name) && name.size() <= kNameMax) RemoveEntry(path, name);
}

std::pair<std::string, std::string> OutputDirectory::SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    // "C:name" is relative to drive C's current directory.
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  // The root of a drive keeps its separator: "C:\" is the root, "C:" its current directory.
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return {path.substr(0, slash + (root ? 1 : 0)), path.substr(slash + 1)};
}

std::unique_ptr<OutputDirectory> OutputDirectory::Open(const std::string& path, Creation creation,
                                                       DirectoryFailure& failure) {
  failure = {};
  std::vector<std::string> created;
  const auto undo = [&created] {
    for (auto it = created.rbegin(); it != created.rend(); ++it) RemoveDirectoryAt(*it);
  };
  wchar_t wide[kWidePathUnits];
  if (path.empty() || !WidePath(path, "", wide)) {
    failure = {path, creation == Creation::kCreate, path.empty() ? ENOENT : ENAMETOOLONG};
    return nullptr;
  }
  if (creation == Creation::kCreate) {
    // mkdir -p: every prefix ending before a separator, then the whole path; a drive ("C:") or
    // the root is not made.
    for (std::size_t slash = path.find_first_of("/\\", 1);;
         slash = path.find_first_of("/\\", slash + 1)) {
      const std::string prefix = path.substr(0, slash);
      const bool drive = prefix.size() == 2 && prefix[1] == ':';
      wchar_t part[kWidePathUnits];
      if (!drive && !prefix.empty() && WidePath(prefix, "", part)) {
        if (::CreateDirectoryW(part, nullptr)) {
          created.push_back(prefix);
        } else if (const DWORD code = ::GetLastError(); code != ERROR_ALREADY_EXISTS) {
          failure = {prefix, true, ErrnoOf(code)};
          undo();
          return nullptr;
        }
      }
      if (slash == std::string::npos) break;
    }
  }
  // Held open while files are written into it, and not shared for deletion: nobody removes or
  // renames it under the run.
  const HANDLE handle = ::CreateFileW(wide, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const DWORD code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_DIRECTORY;
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    failure = {path, false, ErrnoOf(code)};
    undo();
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (fd < 0) {
    ::CloseHandle(handle);
    failure = {path, false, EMFILE};
    undo();
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(path, fd, std::move(created)));
}

OutputDirectory::OutputDirectory(std::string directoryPath, int descriptor,
                                 std::vector<std::string> made)
    : path(std::move(directoryPath)), fd(descriptor), created(std::move(made)) {}

OutputDirectory::~OutputDirectory() {
  if (fd >= 0) ::_close(fd);
}

bool OutputDirectory::Exists(std::string_view name) const {
  return name.size() <= kNameMax && AttributesOf(path, name) != INVALID_FILE_ATTRIBUTES;
}

int OutputDirectory::CreateTemporary(std::string_view name, char* temporary, int& slot,
                                     int& error) {
  // No signal handler removes temporaries here: nothing ends a Windows process that way.
  slot = -1;
  // "." NAME "." SUFFIX ".tmp", NAME cut short so that the whole stays within kNameMax (cut
  // before a UTF-8 continuation byte, so that it stays a name): the random suffix alone keeps
  // it apart from other temporaries.
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kExtra = 2 + kSuffixDigits + kEnd.size();
  std::size_t keep = std::min(name.size(), kNameMax - kExtra);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  const std::string_view kept = name.substr(0, keep);
  char* suffix = temporary + 1 + kept.size() + 1;
  temporary[0] = '.';
  std::memcpy(temporary + 1, kept.data(), kept.size());
  suffix[-1] = '.';
  CopyName(kEnd, suffix + kSuffixDigits);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    WriteRandomSuffix(suffix);
    wchar_t wide[kWidePathUnits];
    if (!WidePath(path, temporary, wide)) {
      error = ENAMETOOLONG;
      break;
    }
    // CREATE_NEW fails on any entry of the name, a link or junction included; the handle may
    // be deleted and renamed while open, as the commit does.
    const HANDLE handle = ::CreateFileW(
        wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const int file = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
      if (file >= 0) return file;
      ::CloseHandle(handle);
      ::DeleteFileW(wide);
      error = EMFILE;
      break;
    }
    error = ErrnoOf(::GetLastError());
    if (error != EEXIST) break;
  }
  temporary[0] = '\0';
  return -1;
}

OutputDirectory::Entry OutputDirectory::Look(std::string_view name) {
  if (name.size() > kNameMax) return Entry::kNothing;
  const DWORD attributes = AttributesOf(path, name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::kNothing;
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return Entry::kOther;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry::kDirectory : Entry::kRegularFile;
}

int OutputDirectory::FollowError(std::string_view name) {
  wchar_t wide[kWidePathUnits];
  if (name.size() > kNameMax || !WidePath(path, name, wide)) return ENAMETOOLONG;
  const HANDLE handle =
      ::CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrnoOf(::GetLastError());
  ::CloseHandle(handle);
  return 0;
}

std::string OutputDirectory::Refusal(std::string_view name) {
  switch (Look(name)) {
    case Entry::kNothing:
    case Entry::kRegularFile:
      return "";
    case Entry::kDirectory:
      return "Is a directory";
    case Entry::kOther:
      break;
  }
  const int followError = FollowError(name);
  if (followError == ELOOP) return "Too many levels of symbolic links";
  return followError != 0 ? std::strerror(followError) : "it exists and is not a regular file";
}

int OutputDirectory::Start(PendingFile& file, std::string_view name, bool remember) {
  file.Discard();
  file = PendingFile();
  if (!IsPlainName(name)) return EINVAL;
  if (!CopyName(name, file.name)) return ENAMETOOLONG;
  const DWORD attributes = AttributesOf(path, name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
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
  ::_close(file);
  RemoveEntry(path, temporary);
  return 0;
}

void OutputDirectory::RemoveMade(std::string_view name) {
  if (!created.empty() && name.size() <= kNameMax) RemoveEntry(path, name);
}

void OutputDirectory::RemoveWhatWasMade() {
  for (const std::string& name : committed) RemoveEntry(path, name);
  committed.clear();
  // The directories can go only once this run no longer holds its own.
  if (!created.empty() && fd >= 0) {
    ::_close(fd);
    fd = -1;
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) RemoveDirectoryAt(*it);
  created.clear();
}

}  // namespace platform::record
