#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. As root it runs apt-get;
# otherwise it prints the one command to run and fails. Packages named as arguments (those of
# a single CI check) are added to the list. With --cross first, also everything the aarch64
# and riscv64 cross builds need: the cross compilers, qemu-user to run their tests, arm64
# libraries (multiarch) and GoogleTest's sources for riscv64, which has no Debian port. With
# --windows first, the MinGW-w64 cross compiler, Wine to run its tests, nasm and GoogleTest's
# sources, then the Windows libraries cross-built from Debian's sources by
# scripts/build-windows-libs.sh into VGAINTRO_MINGW_PREFIX (default /opt/vgaintro-mingw).
set -euo pipefail
cross=false
windows=false
if [ "${1:-}" = "--cross" ]; then
  cross=true
  shift
elif [ "${1:-}" = "--windows" ]; then
  windows=true
  shift
fi
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libfreetype-dev fonts-pc
          zlib1g-dev libgtest-dev libbenchmark-dev libgif-dev libavcodec-dev libavformat-dev libavutil-dev
          libswscale-dev man-db desktop-file-utils libx11-dev libxext-dev "$@")
# MPFR is the reference the tests of the software extended type compare with.
packages+=(libmpfr-dev)
# ISA-L's CRC-32 for the checksum log; the build takes zlib's where it is missing. (Not for
# arm64: Debian's libisal2 cannot be installed beside the native one.)
packages+=(libisal-dev)
if $cross; then
  packages+=(g++-aarch64-linux-gnu g++-riscv64-linux-gnu qemu-user googletest)
  for p in libsdl2-dev libx11-dev libpng-dev zlib1g-dev libgtest-dev libbenchmark-dev libgif-dev \
           libavcodec-dev libavformat-dev libavutil-dev libswscale-dev; do
    packages+=("$p:arm64")
  done
fi
if $windows; then
  # dpkg-dev unpacks the source packages; the posix thread model has <thread>.
  packages+=(g++-mingw-w64-x86-64-posix wine64 wine nasm dpkg-dev googletest)
fi
# The libraries are built once the packages they need are there.
build_windows_libraries() {
  if $windows; then "$(dirname "$0")/build-windows-libs.sh"; fi
}
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  build_windows_libraries
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# CI's steps run side by side: one installs at a time, the others wait their turn.
lock=/var/lock/vgaintro-install-deps.lock
apt_install() { (flock 9 && apt-get install -y -qq "$@") 9>$lock; }
(
  flock 9
  if $cross && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -qq
) 9>$lock
if ! $windows; then
  apt_install "${missing[@]}"
  exit 0
fi
# The Windows libraries need only the compilers, make, pkg-config, nasm and dpkg-source: they
# build while the rest (Wine above all) installs.
first=() rest=()
for p in "${missing[@]}"; do
  case " build-essential pkg-config g++-mingw-w64-x86-64-posix nasm dpkg-dev " in
    *" $p "*) first+=("$p") ;;
    *) rest+=("$p") ;;
  esac
done
[ ${#first[@]} -eq 0 ] || apt_install "${first[@]}"
build_windows_libraries &
libraries=$!
status=0
[ ${#rest[@]} -eq 0 ] || apt_install "${rest[@]}" || status=1
wait $libraries || status=1
exit $status
