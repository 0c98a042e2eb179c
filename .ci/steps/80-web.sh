#!/usr/bin/env bash
# The web build: the page (and the page as one file) built offline with Debian's emscripten,
# the number tests and whole headless runs under Node, then the page in Debian's Chromium,
# headless, driven by the puppeteer-core that web/package-lock.json pins (whole runs against
# the reference, served and from file://, keys, clicks and taps, the title card's pixels, the
# pace of a paced run, the embedded page, the layout, the refused options).
set -euo pipefail
start=$SECONDS
scripts/build-web.sh --single-file -DINTRO_WERROR=ON
cmake --build build-web -j"$(nproc)"
ctest --test-dir build-web --output-on-failure -j"$(nproc)"
echo "site: $(stat -c '%n %s' build-web/site/* build-web/vgaintro.html | tr '\n' ' ')"
echo "web build and Node tests: $((SECONDS - start)) s"
scripts/install-browser-test-deps.sh
(cd web && node --test browser_test.mjs)
echo "web step: $((SECONDS - start)) s"
