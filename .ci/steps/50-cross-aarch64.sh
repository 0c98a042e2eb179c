#!/usr/bin/env bash
# The whole suite cross-built for 64-bit ARM, where long double is binary128 and the software
# extended type computes every expression, run under qemu-aarch64 (no binfmt needed): every
# picture of a whole run must match frames.crc there too.
set -euo pipefail
scripts/install-deps.sh --cross
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON >/dev/null
cmake --build build-aarch64 -j"$(nproc)"
# Left to the native run: encoding H.264 under the emulator takes minutes, and the terminal
# run that types a key after half a second of quiet sees another first frame at the
# emulator's speed (105 cells differ; the title card before it matches).
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" --timeout 300 \
      -E '^(Mp4Recorder\.|TerminalRun\.TitleCardThenAKeyEndsTheRunAfterOneFrame$)'
