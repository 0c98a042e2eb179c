// ReadAt on POSIX: pread, retried when a signal interrupts it.
#include <unistd.h>

#include <cerrno>

#include "platform/record/ffmpeg/read_at.h"

namespace platform::record {

std::int64_t ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

}  // namespace platform::record
