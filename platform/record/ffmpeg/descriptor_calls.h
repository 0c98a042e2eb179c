// The descriptor calls of the encoders that differ between the systems: a read at a position
// that leaves the writer's position alone, and the null device and a spare copy of standard
// error for quieting a library's own prints (descriptor_calls_posix.cpp, _windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::record {

// The number of bytes read (0 at the end), or -1 with errno set.
std::int64_t ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset);

// The null device open for writing, not inherited by child processes; -1 on failure.
int OpenNullDevice();
// A copy of `fd` at a number above the standard three, not inherited; -1 on failure.
int DuplicateDescriptor(int fd);

}  // namespace platform::record
