#!/usr/bin/env bash
# The Debian package from the suite's build: CPack packs it (after the staged program has
# passed --verify), lintian finds no error in it, then apt-get installs it with its Depends
# alone and the core is tried (--verify, the terminal in a pty, a GIF, the refusals without the
# FFmpeg module); then with the Recommends an MP4 is recorded, the manual opens and the
# completion loads; apt-get removes it again, leaving none of its files.
# ci: after-tests (reads build/)
set -euo pipefail
scripts/install-deps.sh lintian python3
rm -f build/*.deb
cpack -G DEB --config build/CPackConfig.cmake
deb=$(realpath build/*.deb)
name=$(dpkg-deb -f "$deb" Package)
echo "${deb##*/}: $(stat -c %s "$deb") bytes"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(build/"$name" --version)" = "$name $(dpkg-deb -f "$deb" Version)" ]
# Errors stop the step; warnings and notes are listed.
lintian --display-info "$deb" | tee build/lintian.log
! grep -q '^E: ' build/lintian.log
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is built but not installed"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The core, with what the package depends on.
"$name" --verify
# The terminal display in a pseudo-terminal of its own, as a person at a terminal has it.
python3 - "$name" <<'EOF'
import fcntl, os, pty, struct, sys, termios
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    os.execvp(sys.argv[1], [sys.argv[1], "--video=terminal", "--unpaced"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 60, 160, 0, 0))
shown = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:  # the program has ended and closed the terminal
        break
    if not chunk:
        break
    shown += chunk
_, status = os.waitpid(pid, 0)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    sys.exit(f"--video=terminal in a pty: status {status}")
if shown.count("\u2580".encode()) < 1000:
    sys.exit(f"--video=terminal in a pty drew no pictures ({len(shown)} bytes)")
print(f"--video=terminal in a pty: {len(shown)} bytes of pictures, status 0")
EOF
"$name" --video=none --record=run.gif >/dev/null
[ "$(head -c 6 run.gif)" = GIF89a ]
echo "GIF recorded: $(stat -c %s run.gif) bytes"
# Without the FFmpeg module: a message that says what is missing, status 2, no file.
mkdir no-modules
status=0
VGAINTRO_MODULE_DIR=$scratch/no-modules "$name" --video=none --record=run.mp4 >/dev/null 2>message ||
  status=$?
cat message
[ "$status" -eq 2 ]
grep -q "^$name: cannot record 'run.mp4': the FFmpeg module is missing" message
[ ! -e run.mp4 ]

# With the Recommends: the MP4 recorder, the manual, the completion.
apt-get install -y -qq "$deb" $(dpkg-deb -f "$deb" Recommends | tr -d ' ' | tr ',' '\n' |
                                  sed 's/(.*//') >/dev/null
"$name" --video=none --record=run.mp4 >/dev/null
[ "$(head -c 8 run.mp4 | tail -c 4)" = ftyp ]
echo "MP4 recorded: $(stat -c %s run.mp4) bytes"
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves out manual pages on this machine"
else
  [ "$(man -w "$name")" = "/usr/share/man/man1/$name.1.gz" ]
  warnings=$(man --warnings "$name" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
  MANWIDTH=80 man "$name" 2>/dev/null | head -4
fi
# A new interactive shell of a new user loads the completion on demand.
mkdir home && cp /etc/skel/.bashrc home/
loaded=$(HOME=$scratch/home bash -i -c "__load_completion $name && complete -p $name" 2>/dev/null)
echo "completion: $loaded"
[ "$loaded" = "complete -F _$name $name" ]

files=$(dpkg -L "$name")
apt-get remove -y -qq "$name" >/dev/null
for file in $files; do
  if [ -f "$file" ]; then
    echo "left behind: $file" >&2
    exit 1
  fi
done
! command -v "$name" >/dev/null
echo "installed and removed"
