#!/usr/bin/env bash
# The core (PC services, effects, sequence) cross-built for 64-bit RISC-V, statically, with
# GoogleTest from its sources, run under qemu-riscv64: the number tests, the software type's
# digest and a whole headless run against frames.crc.
set -euo pipefail
scripts/install-deps.sh --cross
# Without debug information: a quarter less time to build, and no one debugs CI's builds.
cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DINTRO_WERROR=ON >/dev/null
cmake --build build-riscv64 -j"$(nproc)"
ctest --test-dir build-riscv64 --output-on-failure -j"$(nproc)"
