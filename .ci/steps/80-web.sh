#!/usr/bin/env bash
# The web build: the page built offline with Debian's emscripten, the number tests and whole
# headless runs under Node, then the page in Debian's Chromium, headless, driven by the
# puppeteer-core that web/package-lock.json pins (whole runs against the reference, keys,
# the title card's pixels, the pace of a paced run).
set -euo pipefail
start=$SECONDS
scripts/build-web.sh -DINTRO_WERROR=ON
cmake --build build-web -j"$(nproc)"
ctest --test-dir build-web --output-on-failure -j"$(nproc)"
echo "site: $(stat -c '%n %s' build-web/site/* | tr '\n' ' ')"
echo "web build and Node tests: $((SECONDS - start)) s"
scripts/install-deps.sh chromium
command -v npm >/dev/null || scripts/install-deps.sh npm
(cd web && npm ci --no-audit --no-fund --loglevel=error && node --test browser_test.mjs)
echo "web step: $((SECONDS - start)) s"
