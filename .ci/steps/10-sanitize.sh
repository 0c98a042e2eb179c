#!/usr/bin/env bash
# The whole suite once more under the address and undefined-behaviour sanitizers.
set -euo pipefail
# Debug's assertions at -O1, the level the sanitizers are usually run at: the suite takes about
# half its time at -O0. Line tables only (-g1): the reports' stacks name files and lines.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
      -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DINTRO_SANITIZE=ON -DINTRO_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
# The two whole-run videos at 1600x1200 and 3200x2400 spend their time in x264 and libvpx,
# which are not instrumented; the recorders' own code runs here in the shorter recorder tests,
# and the videos in the native suite.
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" \
  -E '^WholeRunRecording\.(VideoKeepsTheRunsTime|EvenBlocksBothWays)'
