#!/usr/bin/env bash
# The recordings in a browser: a whole run recorded as WebM, MP4 and GIF by the native build,
# then Debian's Chromium, headless, driven by the puppeteer-core that web/package-lock.json
# pins: the WebM must say it plays and play to its end at the run's length.
# ci: after-tests (reads build/)
set -euo pipefail
start=$SECONDS
scripts/install-browser-test-deps.sh
recordings=$(mktemp -d)
trap 'rm -rf "$recordings"' EXIT
# Standard output to /dev/null, the console: the note and the scroller are drawn.
build/vgaintro --video=none --record="$recordings/run.webm" --record-fps=60 >/dev/null
build/vgaintro --video=none --record="$recordings/run.mp4" --record-fps=60 >/dev/null
build/vgaintro --video=none --record="$recordings/run.gif" --record-size=1600x1200 >/dev/null
(cd web && INTRO_RECORDINGS="$recordings" node --test recording_test.mjs)
echo "recordings step: $((SECONDS - start)) s"
