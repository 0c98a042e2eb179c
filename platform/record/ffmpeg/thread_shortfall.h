// The line on standard error when an encoder runs fewer threads than it wanted, because the
// process could start no more (a limit of processes or threads).
#pragma once

namespace platform::record {

// "vgaintro: the MP4 encoder runs 2 threads, not 8: the process can start no more"
void NoteThreadShortfall(const char* encoder, int threads, int wanted);

}  // namespace platform::record
