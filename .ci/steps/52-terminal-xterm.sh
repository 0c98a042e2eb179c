#!/usr/bin/env bash
# The terminal's sixel picture in a real terminal: Debian's xterm in VT340 mode on Xvfb,
# screenshots of its window (ImageMagick's import, the window found by xdotool) compared with
# the run's pictures at 320x240 and 640x480. The suite skips the test where those are
# missing; here they are installed and the test must run.
# ci: after-tests (reads build/)
set -euo pipefail
scripts/install-deps.sh xvfb xterm xdotool imagemagick
ctest --test-dir build --output-on-failure -R '^XtermSixel\.' 2>&1 | tee build/xterm-sixel.log
grep -q 'tests passed' build/xterm-sixel.log
! grep -q 'Skipped' build/xterm-sixel.log
