// The encoders' descriptor calls on Windows: ReadFile at an offset moves the handle's position
// as well, so the writer's position is taken first and put back after; NUL is the null device.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/record/ffmpeg/descriptor_calls.h"

namespace platform::record {

std::int64_t ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  LARGE_INTEGER writer{};
  if (handle == INVALID_HANDLE_VALUE ||
      !::SetFilePointerEx(handle, LARGE_INTEGER{}, &writer, FILE_CURRENT)) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool read = ::ReadFile(handle, bytes, static_cast<DWORD>(size), &got, &at) != 0;
  const DWORD failure = read ? 0 : ::GetLastError();
  ::SetFilePointerEx(handle, writer, nullptr, FILE_BEGIN);
  if (read || failure == ERROR_HANDLE_EOF) return read ? got : 0;
  errno = EIO;
  return -1;
}

int OpenNullDevice() { return ::_open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

// The C library's descriptors are not inherited unless asked for.
int DuplicateDescriptor(int fd) { return ::_dup(fd); }

}  // namespace platform::record
