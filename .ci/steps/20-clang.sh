#!/usr/bin/env bash
# The whole suite built with Clang, warnings as errors.
set -euo pipefail
scripts/install-deps.sh clang-16
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON \
      -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build build-clang -j"$(nproc)"
ctest --test-dir build-clang --output-on-failure -j"$(nproc)"
