#!/usr/bin/env bash
# Builds the intro as a web page into build-web/site/ (index.html, intro.js, intro.wasm: static
# files to serve as they are) with Debian's emscripten, offline. Installs the Debian packages it
# needs when any is missing, as the setup script does. Arguments are passed on to CMake's
# configure step (e.g. -DINTRO_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh emscripten nodejs
jobs=$(nproc)
cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
      -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node "$@" >/dev/null
cmake --build build-web --target web_site -j"$jobs"
echo "The page is in build-web/site/ ($(du -cb build-web/site/* | tail -1 | cut -f1) bytes); serve that folder, e.g."
echo "  python3 -m http.server -d build-web/site 8000   and open http://localhost:8000/"
