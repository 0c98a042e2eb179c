#!/usr/bin/env bash
# Everything built with Clang, warnings as errors; then the tests of what the program computes
# (label "computed", where a compiler's code generation shows) and the program's own whole
# runs: --verify, the checksum log, the frames, and the GIF and MKV decoded picture by picture.
set -euo pipefail
scripts/install-deps.sh clang-16
# Without debug information: a quarter less time to build, and no one debugs CI's builds.
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DINTRO_WERROR=ON \
      -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build build-clang -j"$(nproc)"
ctest --test-dir build-clang --output-on-failure -j"$(nproc)" --no-tests=error -L computed
ctest --test-dir build-clang --output-on-failure -j"$(nproc)" --no-tests=error \
  -R '^(Verify|Program)\.|^WholeRunRecording\.The(Gif|Mkv)'
