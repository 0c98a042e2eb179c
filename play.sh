#!/usr/bin/env bash
# Installs what is missing, builds, and plays the intro (arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec build/intro "$@"
