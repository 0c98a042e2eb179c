// Files that are never half-written and never written through a planted link: a directory is
// opened once, each file is created inside it under an unpredictable temporary name that no
// existing entry can take over, and it appears under its final name, by a rename, only once
// it is complete. Frame capture, the checksum log and every later recorder write this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::record {

class OutputDirectory;

// The longest name of one entry, in bytes: NAME_MAX of Linux's file systems (Windows allows 255
// UTF-16 units, which this does not exceed for a name in UTF-8).
inline constexpr std::size_t kNameMax = 255;

// Why a directory could not be had: the path that failed (the directory itself or, while
// creating it, one of its parents), whether it was being created, and the errno.
struct DirectoryFailure {
  std::string path;
  bool creating = false;
  int code = 0;
};

// What a path names once every link and ".." on the way is followed: the device and inode of the
// directory, and the last component (empty for a directory itself). Two spellings of one file,
// "s.png", "$PWD/s.png", "sub/../s.png" or one through a linked directory, give the same.
struct FileIdentity {
  // st_dev and st_ino; on Windows the volume's serial number and the file's index.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool operator==(const FileIdentity&) const = default;
};
// Empty when the directory cannot be looked at.
std::optional<FileIdentity> IdentifyFile(const std::string& path);
std::optional<FileIdentity> IdentifyDirectory(const std::string& path);

// Whether a committed file is flushed to the disk before it replaces the old one.
enum class Durability { kUnsynced, kSynced };

// One file being written into an OutputDirectory. Until Commit, its bytes sit in a temporary
// file of the directory; an uncommitted file is removed when the object goes. Its names are held
// in the object itself, so that starting, writing and committing a file allocate nothing.
class PendingFile {
 public:
  // No file yet, for OutputDirectory::Start to start one in.
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Appends the bytes. False once any write has failed; Error() says why.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view text);
  // Renames the complete file over its final name (a file or link there is replaced, never
  // followed). False, with the temporary removed, when that or an earlier write failed.
  bool Commit(Durability durability);
  // Gives the complete file the name `newName` only if nothing has it: 0 when done, EEXIST
  // (the file still pending, to try another name) or the errno of a failure (the file gone).
  int CommitNew(std::string_view newName);
  // The temporary's descriptor, open for reading and writing, for an encoder that writes, seeks
  // and reads back through its own I/O (a video muxer). Still owned here; -1 once committed.
  int Descriptor() const { return fd; }
  // Records a failure of such outside I/O, so that Commit refuses the file.
  void Fail(int code) {
    if (error == 0) error = code;
  }
  // The errno of the first failure, 0 while there is none.
  int Error() const { return error; }
  std::string_view Name() const { return name; }

 private:
  friend class OutputDirectory;
  void Discard();
  void TakeFrom(PendingFile& other);

  OutputDirectory* owner = nullptr;
  bool remembered = true;  // whether the directory keeps the committed name for its undo
  char name[kNameMax + 1] = {};
  char temporary[kNameMax + 1] = {};  // empty when there is no temporary
  int fd = -1;
  int error = 0;
  int slot = -1;  // where a signal that ends the process finds the temporary to remove
};

class OutputDirectory {
 public:
  enum class Creation { kMustExist, kCreate };

  // Opens the directory at `path`; with kCreate, first makes it and any missing parents
  // (mode 0777 less the umask), remembering which ones it made. Empty on failure.
  static std::unique_ptr<OutputDirectory> Open(const std::string& path, Creation creation,
                                               DirectoryFailure& failure);
  // The directory part and the file part of a file path: "a/b/log.txt" gives "a/b" and
  // "log.txt", "log.txt" gives "." and "log.txt". The file part is empty for "a/".
  static std::pair<std::string, std::string> SplitPath(const std::string& path);

  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  ~OutputDirectory();

  const std::string& Path() const { return path; }
  // The directory's device and inode (the name empty).
  FileIdentity Identity() const;

  // What the name holds now, looked at without following a link.
  enum class Entry { kNothing, kRegularFile, kDirectory, kOther };
  Entry Look(std::string_view name);
  // For a name that holds a link: the errno of following it (ENOENT dangling, ELOOP a loop),
  // 0 when it leads somewhere.
  int FollowError(std::string_view name);
  // Why a file named on the command line cannot take `name`, or empty when nothing or a regular
  // file (which it replaces) is there: "Is a directory"; for a link that leads nowhere the reason
  // of following it ("No such file or directory", "Too many levels of symbolic links"); and for
  // a link that leads somewhere, a device, a FIFO or a socket "it exists and is not a regular
  // file", since replacing it would surprise and following it could write anywhere.
  std::string Refusal(std::string_view name);

  // Starts the file that will appear as `name` (one path component), replacing whatever is
  // there but a directory. Fails with EISDIR when the name is taken by a directory, or with the
  // errno of the temporary's creation.
  std::optional<PendingFile> Create(std::string_view name, int& error);
  // The same into `file` (whatever it held before is discarded first), for a caller that makes a
  // file per picture: 0 or the errno. With `remember` false the directory does not keep the
  // name once committed; the caller keeps track and undoes with RemoveMade.
  int Start(PendingFile& file, std::string_view name, bool remember = true);
  // Whether a file can be created here: makes a temporary and removes it. 0 or the errno.
  int CheckWritable();
  // Whether an entry of any kind has this name.
  bool Exists(std::string_view name) const;
  // The names of the entries, read through the directory's own descriptor; empty when it cannot
  // be read.
  std::vector<std::string> EntryNames() const;
  // Removes the entry `name` (a link itself, never what it leads to; never a directory).
  void Remove(std::string_view name);

  // Undoes what this run made after it failed: the files committed into a directory that it
  // created are removed, then the directories it created, deepest first, if they are empty.
  void RemoveWhatWasMade();
  // Removes the committed file `name` if this directory was made by this run, as
  // RemoveWhatWasMade does for the names it kept; call it before RemoveWhatWasMade.
  void RemoveMade(std::string_view name);

 private:
  friend class PendingFile;
  OutputDirectory(std::string directoryPath, int descriptor, std::vector<std::string> made);
  // Creates an empty file under a fresh unpredictable name for `name` (its start when the whole
  // would be longer than kNameMax), remembered in `slot` for a signal that ends the process;
  // the descriptor or -1. `temporary` has room for kNameMax characters and the terminator.
  int CreateTemporary(std::string_view name, char* temporary, int& slot, int& error);

  std::string path;
  int fd = -1;
  std::vector<std::string> created;    // directories made by Open, parents first
  std::vector<std::string> committed;  // names committed, when the directory was made here
};

}  // namespace platform::record
