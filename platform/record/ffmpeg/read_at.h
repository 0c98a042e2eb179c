// Reads a file's bytes at a position without moving the position its writer uses: pread on
// POSIX, an offset read put back on Windows (read_at_posix.cpp, read_at_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::record {

// The number of bytes read (0 at the end), or -1 with errno set.
std::int64_t ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset);

}  // namespace platform::record
