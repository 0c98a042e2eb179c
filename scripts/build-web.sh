#!/usr/bin/env bash
# Builds the intro as a web page into build-web/site/ (index.html, intro.js, intro.wasm and the
# link preview's preview.png: static files to serve as they are) with Debian's emscripten,
# offline, and the same page as one file, build-web/vgaintro.html, that opens from a disk with
# no server. Installs the Debian packages it needs when any is missing, as the setup script
# does. --single-file (first) says where the one file is rather than the site; the other
# arguments are passed on to CMake's configure step (e.g. -DINTRO_WERROR=ON,
# -DINTRO_SOURCE_URL=https://... for the caption's link to the source).
set -euo pipefail
cd "$(dirname "$0")/.."
single=false
if [ "${1:-}" = "--single-file" ]; then
  single=true
  shift
fi
scripts/install-deps.sh emscripten nodejs
jobs=$(nproc)
cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
      -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node "$@" >/dev/null
cmake --build build-web --target web_site web_single_file -j"$jobs"
if $single; then
  echo "The page as one file: build-web/vgaintro.html ($(stat -c %s build-web/vgaintro.html) bytes); open it"
  echo "from a disk, e.g.  chromium build-web/vgaintro.html"
else
  echo "The page is in build-web/site/ ($(du -cb build-web/site/* | tail -1 | cut -f1) bytes); serve that folder, e.g."
  echo "  python3 -m http.server -d build-web/site 8000   and open http://localhost:8000/"
fi
