#!/usr/bin/env bash
# The whole suite once more under the address and undefined-behaviour sanitizers.
set -euo pipefail
# Debug's assertions at -O1, the level the sanitizers are usually run at: the suite takes about
# half its time at -O0.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DINTRO_SANITIZE=ON -DINTRO_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
