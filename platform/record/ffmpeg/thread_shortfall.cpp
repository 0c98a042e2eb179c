// One write of the whole line, straight to the descriptor: the encoders' own threads may be
// running, and the line must not mix with anything else on standard error.
#include "platform/record/ffmpeg/thread_shortfall.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace platform::record {

void NoteThreadShortfall(const char* encoder, int threads, int wanted) {
  char note[128];
  const int length = std::snprintf(note, sizeof note,
                                   "vgaintro: the %s encoder runs %d thread%s, not %d: the "
                                   "process can start no more\n",
                                   encoder, threads, threads == 1 ? "" : "s", wanted);
  if (length > 0 &&
      ::write(2, note, static_cast<unsigned>(std::min<std::size_t>(length, sizeof note - 1))) < 0) {
    // Nothing more to do about a note that cannot be written.
  }
}

}  // namespace platform::record
