// StartableThreads on POSIX: pthreads with the smallest stack, waiting on a pipe until all are
// counted.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/record/ffmpeg/startable_threads.h"

namespace platform::record {

int StartableThreads(int wanted) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN);
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted));
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    const auto waitForTheEnd = [](void* readEnd) -> void* {
      char byte;
      while (::read(*static_cast<int*>(readEnd), &byte, 1) < 0 && errno == EINTR) {
      }
      return nullptr;
    };
    if (pthread_create(&thread, &attributes, waitForTheEnd, &ends[0]) != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  ::close(ends[1]);  // every waiting read ends
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  ::close(ends[0]);
  return static_cast<int>(started.size());
}

}  // namespace platform::record
