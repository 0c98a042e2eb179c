// How many threads the process can start now, up to `wanted`: each one started waits until all
// are counted, since a limit of processes or threads (ulimit -u, a container's, or on Windows the
// memory for their stacks) counts them together, then all of them end.
#pragma once

namespace platform::record {

int StartableThreads(int wanted);

}  // namespace platform::record
