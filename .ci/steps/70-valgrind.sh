#!/usr/bin/env bash
# The whole headless intro under valgrind's memcheck, with and without frame capture and with
# its text on the picture or redirected: no memory error and no leak. Valgrind computes x87
# instructions in double precision, so the pictures may differ from the reference; start-up
# must notice that and say so, and this step checks memory only.
# ci: after-tests (reads build/)
set -euo pipefail
scripts/install-deps.sh valgrind
cmake --build build -j"$(nproc)" --target vgaintro >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  local name=$1 output=$2
  shift 2
  echo "-- $name"
  if ! valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
      --errors-for-leak-kinds=definite,indirect,possible build/vgaintro --video=none --unpaced "$@" \
      >"$output" 2>"$work/stderr" </dev/null; then
    cat "$work/stderr"
    echo "valgrind found a problem in: $name" >&2
    exit 1
  fi
  if ! grep -q "less than 64-bit precision" "$work/stderr"; then
    cat "$work/stderr"
    echo "start-up did not notice valgrind's double-precision x87 arithmetic" >&2
    exit 1
  fi
}
run "text redirected" "$work/text.txt"
run "text on the picture, checksum log" /dev/null --checksums="$work/log.txt"
run "frames and checksum log" "$work/text.txt" --frames="$work/frames" --checksums="$work/log.txt"
[ "$(ls "$work/frames" | wc -l)" -eq 265 ] && [ "$(wc -l <"$work/log.txt")" -eq 265 ]
echo "valgrind: no error, no leak"
