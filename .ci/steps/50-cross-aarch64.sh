#!/usr/bin/env bash
# The program and the tests of what it computes (label "computed": numbers, effects, pictures,
# the encoders' bytes) cross-built for 64-bit ARM, where long double is binary128 and the
# software extended type computes every expression, run under qemu-aarch64 (no binfmt needed);
# then the program's own whole run, whose every picture must match frames.crc, and --verify.
# The tests that drive terminals, windows, limits and encoders for whole runs are left to the
# native builds: they test the same code on the same libraries, and under the emulator they
# take many minutes.
set -euo pipefail
scripts/install-deps.sh --cross
build=build-aarch64
# Without debug information: a quarter less time to build, and no one debugs CI's builds.
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DINTRO_WERROR=ON >/dev/null
cmake --build $build -j"$(nproc)" --target vgaintro computed_tests
ctest --test-dir $build --output-on-failure -j"$(nproc)" --no-tests=error -L computed
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Standard output to /dev/null, the console, so that the note and the scroller are drawn.
qemu-aarch64 $build/vgaintro --video=none --unpaced --quiet --checksums="$log" >/dev/null
cmp "$log" tests/expected/frames.crc
echo "checksum log of a whole run on aarch64: identical to tests/expected/frames.crc"
qemu-aarch64 $build/vgaintro --verify
