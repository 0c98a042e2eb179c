#!/usr/bin/env bash
# The whole suite cross-built for 64-bit ARM, where long double is binary128 and the software
# extended type computes every expression, run under qemu-aarch64 (no binfmt needed): every
# picture of a whole run must match frames.crc there too.
set -euo pipefail
scripts/install-deps.sh --cross
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON >/dev/null
cmake --build build-aarch64 -j"$(nproc)"
# Left to the native run, each for what the emulator does to it: encoding H.264 takes minutes
# (the MP4 recorder, whole-run recording, the constant-rate and even-block videos, the encoder
# under a thread limit, the full disk under an MP4 and the progress line of one, each past its
# limit on two cores); a memory limit leaves the emulator itself no room to start; the terminal
# run that types a key after half a second of quiet sees another first frame (105 cells; the
# title card before it matches); and Xlib in the guest crashes when another client destroys
# the window.
skip='^(Mp4Recorder\.|WholeRunRecording\.TheMp4'
skip+='|WholeRunRecording\.VideoKeepsTheRunsTimeWithEveryBlockNearThePictureOfItsTime$'
skip+='|WholeRunRecording\.EvenBlocksBothWaysBringTheColourSamplesWithinTheirBlocks$'
skip+='|Limits\.UnderAThreadLimitTheEncoderRunsFewerThreadsAndSaysSo$'
skip+='|Limits\.UnderAMemoryLimitTheOnlyMessageIsTheProgramsOwn$'
skip+='|RecordingFailure\.AFullDiskLeavesNoFileUnderTheNameAndEndsWithStatusTwo$'
skip+='|RecordingProgress\.ALongUnseenRecordingShowsItsProgressOnATerminalOnly$'
skip+='|TerminalRun\.TitleCardThenAKeyEndsTheRunAfterOneFrame$'
skip+='|X11Window\.AWindowDestroyedByAnotherClientEndsTheRunNormally$)'
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" --timeout 300 -E "$skip"
