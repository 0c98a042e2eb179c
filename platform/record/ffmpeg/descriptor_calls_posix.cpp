// The encoders' descriptor calls on POSIX: pread (retried when a signal interrupts it),
// /dev/null and F_DUPFD_CLOEXEC.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/record/ffmpeg/descriptor_calls.h"

namespace platform::record {

std::int64_t ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

int OpenNullDevice() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

int DuplicateDescriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace platform::record
