#!/usr/bin/env bash
# The whole suite once more with the extended format computed in software, as on machines
# whose long double is not the x87 format: every picture must still match frames.crc. Then a
# whole run on both number units side by side, for the ratio.
# ci: after-tests (reads build/)
set -euo pipefail
cmake -S . -B build-soft-extended -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON \
      -DINTRO_SOFT_EXTENDED=ON >/dev/null
cmake --build build-soft-extended -j"$(nproc)"
ctest --test-dir build-soft-extended --output-on-failure -j"$(nproc)"
bench/compare_number_units.sh build build-soft-extended
