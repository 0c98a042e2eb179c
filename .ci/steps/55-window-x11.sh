#!/usr/bin/env bash
# The window on a private Xvfb server, destroyed by another X client (XDestroyWindow, and
# XKillClient as xkill does): the run ends normally with one line. The suite skips the test
# where Xvfb is missing; here it is installed and the test must run. About 5 s.
# ci: after-tests (reads build/)
set -euo pipefail
scripts/install-deps.sh xvfb
ctest --test-dir build --output-on-failure -R '^X11Window\.' 2>&1 | tee build/x11-window.log
grep -q 'tests passed' build/x11-window.log
! grep -q 'Skipped' build/x11-window.log
