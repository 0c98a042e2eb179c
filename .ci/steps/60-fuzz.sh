#!/usr/bin/env bash
# libFuzzer harnesses for what comes from outside (the command line, redirected standard input
# and scan codes through the key poll), each for a bounded time from its committed corpus,
# under the address and undefined-behaviour sanitizers. A crash or a sanitizer report fails.
set -euo pipefail
# Clang 16: Clang 14 lacks the builtin that std::source_location needs.
scripts/install-deps.sh clang-16 libclang-rt-16-dev
seconds=${FUZZ_SECONDS:-25}
# quadmath.h sits in GCC's own header folder, which Clang does not search; searched last, it
# adds no other header.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DINTRO_SANITIZE=ON -DINTRO_FUZZ=ON -DCMAKE_CXX_FLAGS="-idirafter $(gcc -print-file-name=include)" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target options_fuzzer key_poll_fuzzer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for fuzzer in options key_poll; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  mkdir "$scratch/$fuzzer"
  echo "-- ${fuzzer}_fuzzer for ${seconds} s"
  if ! build-fuzz/${fuzzer}_fuzzer -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/" "$scratch/$fuzzer" "tests/fuzz/corpus/$fuzzer" >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    echo "${fuzzer}_fuzzer failed; the input that did it:" >&2
    for input in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
      [ -e "$input" ] && od -c "$input" | head -n 20 >&2
    done
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)" "$scratch/log" || tail -n 3 "$scratch/log"
done
