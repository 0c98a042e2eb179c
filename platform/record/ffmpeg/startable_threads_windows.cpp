// StartableThreads on Windows: threads with the smallest stack reserve, waiting on one event
// until all are counted.
#include <windows.h>

#include <vector>

#include "platform/record/ffmpeg/startable_threads.h"

namespace platform::record {

int StartableThreads(int wanted) {
  const HANDLE end = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (end == nullptr) return 0;
  std::vector<HANDLE> started;
  started.reserve(static_cast<std::size_t>(wanted));
  const auto waitForTheEnd = [](void* event) -> DWORD {
    ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
  };
  for (int i = 0; i < wanted; ++i) {
    const HANDLE thread = ::CreateThread(nullptr, 64 * 1024, waitForTheEnd, end,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) break;
    started.push_back(thread);
  }
  ::SetEvent(end);  // every wait ends
  for (const HANDLE thread : started) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  }
  ::CloseHandle(end);
  return static_cast<int>(started.size());
}

}  // namespace platform::record
