#!/usr/bin/env bash
# Installs what the browser tests in web/ need: Debian's Chromium, npm, and the pinned npm
# packages of web/package-lock.json. The packages are installed again only when the lock file
# changed since the last install; one install at a time, as CI's steps run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh chromium
command -v npm >/dev/null || scripts/install-deps.sh npm
(
  flock 9
  if ! cmp -s web/package-lock.json web/node_modules/.installed-lock.json; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
    cp web/package-lock.json web/node_modules/.installed-lock.json
  fi
) 9>"${TMPDIR:-/tmp}/vgaintro-npm-install.lock"
