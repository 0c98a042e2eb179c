#!/usr/bin/env bash
# Installs what is missing, builds the program, and plays the intro (arguments go to the
# program). The build's progress goes to build/play.log, shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
mkdir -p build
log=build/play.log
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build --target vgaintro -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "play.sh: the build failed (log above, also in $log)" >&2
  exit 1
fi
exec build/vgaintro "$@"
