#!/usr/bin/env bash
# The window on a real X server: Xvfb with openbox as its window manager, keys sent by
# xdotool. The suite skips this test where those are missing; here they are installed and the
# test must run. About 15 s.
# ci: after-tests (reads build/)
set -euo pipefail
scripts/install-deps.sh xvfb openbox xdotool
ctest --test-dir build --output-on-failure -R '^WindowUnderXvfb\.' 2>&1 | tee build/xvfb-window.log
grep -q 'tests passed' build/xvfb-window.log
! grep -q 'Skipped' build/xvfb-window.log
