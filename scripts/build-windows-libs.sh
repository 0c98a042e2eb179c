#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build (SDL2, zlib, libpng, giflib, x264, libvpx and
# a minimal FFmpeg) as static libraries from Debian's own source packages, into a prefix that
# cmake/x86_64-w64-mingw32.cmake finds by itself. A library is rebuilt only when its Debian
# version or its recipe here changes; independent ones build at the same time.
set -euo pipefail
prefix=${VGAINTRO_MINGW_PREFIX:-/opt/vgaintro-mingw}
work=${VGAINTRO_MINGW_WORK:-$prefix/.work}
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
mkdir -p "$prefix"/{include,lib/pkgconfig} "$work/lists/partial" "$work/cache/archives/partial" \
  "$work/log" "$prefix/.stamps"
# One build into the prefix at a time: another one waits, then finds the libraries built.
exec 9>"$prefix/.lock"
flock 9

# A private deb-src list, with its own index and caches: the machine's own apt configuration is
# left as it is, and an apt-get install running meanwhile shares nothing with it. The main
# archive only (with its point releases): the security archive's sources are not on every mirror.
cat >"$work/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
apt_src=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
         -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
version_of() { apt-cache "${apt_src[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1; }
if [ -z "$(ls "$work/lists" | grep -v partial || true)" ] || [ -n "${VGAINTRO_MINGW_UPDATE:-}" ] ||
   [ -n "$(find "$work/lists" -maxdepth 0 -mmin +1440)" ]; then
  echo "[libs] reading Debian's source index"
  apt-get "${apt_src[@]}" update -qq
fi

# Fetches and unpacks one source package; prints its folder.
fetch() {
  local pkg=$1 ver=$2 dir="$work/src/$1-$2"
  if [ ! -d "$dir" ]; then
    rm -rf "$work/src/$pkg-"* "$work/dl-$pkg"
    mkdir -p "$work/dl-$pkg" "$work/src"
    if ! (cd "$work/dl-$pkg" && apt-get "${apt_src[@]}" source -qq "$pkg=$ver" >"$work/log/$pkg-source.log" 2>&1); then
      echo "[libs] apt-get source $pkg=$ver failed:" >&2
      tail -5 "$work/log/$pkg-source.log" >&2
      return 1
    fi
    mv "$(find "$work/dl-$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
    rm -rf "$work/dl-$pkg"
  fi
  echo "$dir"
}

build_zlib() {
  cd "$1"
  local objs=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $CC -O2 -c $f.c -o $f.o
    objs+=($f.o)
  done
  rm -f libz.a && $AR rcs libz.a "${objs[@]}"
  cp libz.a "$prefix/lib/" && cp zlib.h zconf.h "$prefix/include/"
  local v; v=$(sed -n 's/#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: zlib\nDescription: zlib\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libpng() {
  cd "$1"
  # Compiled directly with the released configuration header: its configure script alone took
  # longer than the library.
  cp scripts/pnglibconf.h.prebuilt pnglibconf.h
  local objs=()
  for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
           pngwio pngwrite pngwtran pngwutil intel/intel_init intel/filter_sse2_intrinsics; do
    $CC -O2 -DPNG_INTEL_SSE_OPT=1 -I. -I"$prefix/include" -c $f.c -o ${f#intel/}.o
    objs+=(${f#intel/}.o)
  done
  rm -f libpng16.a && $AR rcs libpng16.a "${objs[@]}"
  # What an earlier recipe installed (libtool's links among them) goes first.
  rm -rf "$prefix"/lib/libpng* "$prefix"/lib/pkgconfig/libpng* "$prefix"/include/png*.h \
    "$prefix/include/libpng16"
  cp libpng16.a "$prefix/lib/" && cp png.h pngconf.h pnglibconf.h "$prefix/include/"
  # Under libpng's own installed name too, where a configured build may have found it.
  ln -s libpng16.a "$prefix/lib/libpng.a"
  local v; v=$(sed -n 's/^#define PNG_LIBPNG_VER_STRING "\(.*\)"/\1/p' png.h)
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: libpng\nDescription: libpng\nVersion: %s\nRequires.private: zlib\nLibs: -L${libdir} -lpng16\nCflags: -I${includedir}\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/libpng16.pc"
  cp "$prefix/lib/pkgconfig/libpng16.pc" "$prefix/lib/pkgconfig/libpng.pc"
}

build_giflib() {
  cd "$1"
  local objs=()
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $CC -O2 -c $f.c -o $f.o
    objs+=($f.o)
  done
  rm -f libgif.a && $AR rcs libgif.a "${objs[@]}"
  cp libgif.a "$prefix/lib/" && cp gif_lib.h "$prefix/include/"
}

build_sdl2() {
  cd "$1"
  # Without debugging information (its configure adds -gdwarf-4 to every file).
  CFLAGS=-O2 ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking --disable-audio --disable-joystick --disable-haptic \
    --disable-hidapi --disable-sensor --disable-power --disable-video-vulkan \
    --disable-video-opengles --disable-locale >/dev/null
  sed -i 's/ -gdwarf-4//' Makefile
  make -j"$jobs" install >/dev/null
}

build_x264() {
  cd "$1"
  # 8-bit only (4:2:0 and, for the lossless RGB MP4, 4:4:4): half the assembly of the default.
  # Its C at -O2: the time goes into the assembly, which is unchanged.
  ./configure --host=$host --cross-prefix=$host- --prefix="$prefix" --enable-static --disable-cli \
    --disable-opencl --disable-interlaced --bit-depth=8 >/dev/null
  sed -i 's/ -O3 / -O2 /' config.mak
  make -j"$jobs" install-lib-static >/dev/null
}

build_libvpx() {
  cd "$1"
  # The VP9 encoder alone (FFmpeg decodes VP9 itself).
  CROSS=$host- ./configure --target=x86_64-win64-gcc --prefix="$prefix" --disable-shared \
    --enable-static --disable-examples --disable-tools --disable-docs --disable-unit-tests \
    --disable-vp8 --disable-vp9-decoder --enable-vp9-encoder --disable-postproc \
    --disable-vp9-postproc --disable-webm-io --disable-libyuv --as=nasm >/dev/null
  make -j"$jobs" install >/dev/null
}

build_ffmpeg() {
  cd "$1"
  # The encoders are x264's and libvpx's, with their own assembly; FFmpeg's own serves the
  # decoders the tests use and, in C at -O2, builds in three quarters of the time.
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure --prefix="$prefix" --enable-cross-compile \
    --target-os=mingw32 --arch=x86_64 --cross-prefix=$host- --cc="$CC" --cxx="$CXX" \
    --pkg-config=pkg-config --pkg-config-flags=--static --disable-everything --disable-programs \
    --disable-doc --disable-network --disable-autodetect --disable-debug --enable-gpl \
    --disable-x86asm --optflags=-O2 \
    --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample \
    --enable-libx264 --enable-libvpx --enable-encoder=libx264,libx264rgb,libvpx_vp9,ffv1 \
    --enable-decoder=h264,vp9,ffv1 --enable-muxer=mp4,matroska,webm \
    --enable-demuxer=mov,matroska --enable-protocol=file --enable-parser=h264,vp9 \
    --enable-swscale --enable-static --disable-shared >/dev/null
  make -j"$jobs" install >/dev/null
}

# Builds one package unless its stamp says this version with this recipe is in place.
build() {
  local pkg=$1 fn=$2 ver stamp start recipe_hash
  ver=$(version_of "$pkg")
  [ -n "$ver" ] || { echo "[libs] no source package $pkg" >&2; return 1; }
  stamp="$prefix/.stamps/$pkg"
  # The recipe is the package's own function here: changing it rebuilds that package alone.
  recipe_hash=$(declare -f "$fn" | sha256sum | cut -c1-16)
  if [ "$(cat "$stamp" 2>/dev/null)" = "$ver $recipe_hash" ]; then
    echo "[libs] $pkg $ver: up to date"
    return 0
  fi
  start=$(date +%s)
  echo "[libs] $pkg $ver: fetching and building"
  local dir
  dir=$(fetch "$pkg" "$ver") || return 1
  # In the background and waited for, so that errexit holds inside the recipe.
  ("$fn" "$dir") >"$work/log/$pkg.log" 2>&1 &
  if ! wait $!; then
    echo "[libs] $pkg failed; the last lines of $work/log/$pkg.log:" >&2
    tail -20 "$work/log/$pkg.log" >&2
    return 1
  fi
  echo "$ver $recipe_hash" >"$stamp"
  echo "[libs] $pkg $ver: built in $(($(date +%s) - start)) s"
}

# zlib before libpng, x264 and libvpx (side by side) before FFmpeg; these chains, SDL2 and
# giflib side by side. A library rebuilt invalidates the one built on it.
stamp_of() { cat "$prefix/.stamps/$1" 2>/dev/null || true; }
chain() {  # FIRST... -- NEXT: every FIRST at once, then NEXT
  local firsts=() before=() pids=() status=0
  while [ "$1" != "--" ]; do firsts+=("$1"); shift; done
  shift
  for first in "${firsts[@]}"; do
    before+=("$(stamp_of "${first%%:*}")")
    build "${first%%:*}" "${first##*:}" & pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  [ $status -eq 0 ] || return 1
  for i in "${!firsts[@]}"; do
    [ "${before[$i]}" = "$(stamp_of "${firsts[$i]%%:*}")" ] || rm -f "$prefix/.stamps/${1%%:*}"
  done
  build "${1%%:*}" "${1##*:}"
}
start=$(date +%s)
pids=()
chain zlib:build_zlib -- libpng1.6:build_libpng & pids+=($!)
build giflib build_giflib & pids+=($!)
build libsdl2 build_sdl2 & pids+=($!)
chain x264:build_x264 libvpx:build_libvpx -- ffmpeg:build_ffmpeg & pids+=($!)
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ $status -eq 0 ] || { echo "[libs] failed" >&2; exit 1; }
echo "[libs] all in $prefix ($(($(date +%s) - start)) s)"
