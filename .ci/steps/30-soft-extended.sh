#!/usr/bin/env bash
# The extended format computed in software, as on machines whose long double is not the x87
# format, built natively: the tests of what the program computes (label "computed"), then the
# program's whole run, whose every picture must still match frames.crc, and a whole run on
# both number units side by side, for the ratio. The rest of the suite does not depend on the
# number unit; the native and cross builds run it.
# ci: after-tests (reads build/)
set -euo pipefail
build=build-soft-extended
# Without debug information: a quarter less time to build, and no one debugs CI's builds.
cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DINTRO_WERROR=ON \
      -DINTRO_SOFT_EXTENDED=ON >/dev/null
cmake --build $build -j"$(nproc)" --target vgaintro intro_bench computed_tests
ctest --test-dir $build --output-on-failure -j"$(nproc)" --no-tests=error -L computed
$build/vgaintro --verify
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Standard output to /dev/null, the console, so that the note and the scroller are drawn.
$build/vgaintro --video=none --unpaced --quiet --checksums="$log" >/dev/null
cmp "$log" tests/expected/frames.crc
echo "checksum log of a whole run: identical to tests/expected/frames.crc"
bench/compare_number_units.sh build $build
