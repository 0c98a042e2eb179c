#!/usr/bin/env bash
# Everything cross-built for 64-bit ARM, where long double is binary128 and the software
# extended type computes every expression, run under qemu-aarch64 (no binfmt needed): the tests
# of what the program computes (label "computed": numbers, effects, pictures, the encoders'
# bytes), then the program's own whole runs: --verify, the checksum log against frames.crc, the
# frames, and the GIF and the MKV decoded picture by picture. The tests that drive terminals,
# windows, limits and H.264 encodes for whole runs are left to the native builds: they test
# the same code on the same libraries, and under the emulator they take many minutes.
set -euo pipefail
scripts/install-deps.sh --cross
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON >/dev/null
cmake --build build-aarch64 -j"$(nproc)"
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" --no-tests=error -L computed
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" --no-tests=error \
  -R '^(Verify|Program)\.|^WholeRunRecording\.The(Gif|Mkv)'
