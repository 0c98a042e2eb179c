#!/usr/bin/env bash
# The Debian package from the suite's build: CPack packs it (after the staged program has
# passed --verify), then apt-get installs it, the installed program and manual are tried, and
# apt-get removes it again, leaving none of its files.
set -euo pipefail
rm -f build/intro_*.deb
cpack -G DEB --config build/CPackConfig.cmake >/dev/null
deb=$(ls build/intro_*.deb)
echo "$deb: $(stat -c %s "$deb") bytes; $(dpkg-deb -f "$deb" Depends)"
[ "$(build/intro --version)" = "intro $(dpkg-deb -f "$deb" Version)" ]
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is built but not installed"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
(cd / && intro --verify)
# The manual page renders where it was installed. (Debian's manpages package, when present,
# has an intro(1) of its own, "introduction to user commands", which man finds first.)
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves out manual pages on this machine"
else
  warnings=$(man --warnings -l /usr/share/man/man1/intro.1 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
fi
files=$(dpkg -L intro)
apt-get remove -y -qq intro >/dev/null
for file in $files; do
  if [ -f "$file" ]; then
    echo "left behind: $file" >&2
    exit 1
  fi
done
! command -v intro >/dev/null
echo "installed and removed"
