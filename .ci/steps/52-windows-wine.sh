#!/usr/bin/env bash
# The Windows build: cross-compiled with Debian's MinGW-w64 against the libraries cross-built
# from Debian's sources (scripts/install-deps.sh --windows), its own suite run under Wine, then
# the Windows program itself: --verify, a whole headless run against frames.crc, and the
# program's tests of the native build run on it (GIF, MKV and MP4 decoded and checked, the
# window under Xvfb ended by an xdotool key, the terminal under a pty), and its zip. Prints how
# long each part took.
# ci: after-tests (reads build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
split() { echo "== windows: $1 in $((SECONDS - mark)) s"; mark=$SECONDS; }
mark=$SECONDS

scripts/install-deps.sh --windows xvfb openbox xdotool
split "packages and libraries"

build=build-windows
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_WERROR=ON >/dev/null
# The suite's test list is read by running each test program under Wine: its prefix first.
export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
# One server for the whole step (it may be running still from an earlier one), its streams away
# from every test's pipes, then the prefix, and one warm-up start.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# With no window manager Wine waits 2 s in DestroyWindow for a reply that never comes.
$wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
$wine cmd /c exit
cmake --build $build -j"$(nproc)" >/dev/null
cmake --build $build --target windows_zip >/dev/null
split "build"

# The suite: headless, with SDL's software renderer (the dummy driver would pick Direct3D). A
# test process that Wine fails to start (seen once in about a thousand: no output at all, in
# 0.01 s) is run once more; a test that fails runs and fails twice.
(unset DISPLAY
 ctest --test-dir $build -j"$(nproc)" --output-on-failure --repeat until-pass:2 >$build/wine-tests.log 2>&1) ||
  { tail -60 $build/wine-tests.log; exit 1; }
grep 'tests passed' $build/wine-tests.log

exe=$build/vgaintro.exe
[ "$($wine $exe --verify </dev/null)" = "265 of 265 pictures identical to the reference" ]
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; wineserver -k >/dev/null 2>&1 || true' EXIT
(unset DISPLAY; $wine $exe --video=none --checksums="$scratch/run.crc" </dev/null >/dev/null)
cmp "$scratch/run.crc" tests/expected/frames.crc
echo "windows: --verify and a whole headless run match frames.crc"

# The native build's tests of the program, run on the Windows one: those that use no POSIX
# signals, devices, resource limits or window manager on it.
[ -x build/app_tests ] || cmake --build build --target app_tests >/dev/null
(unset DISPLAY
 export INTRO_TEST_PROGRAM=$PWD/$exe INTRO_TEST_EMULATOR=$wine
 build/app_tests --gtest_brief=1 \
   --gtest_filter='Regression.*:Verify.*:WholeRunRecording.*:Program.*:Redirection.*:PressRun.*:PressOption.*:ConsoleOption.*') \
  >$build/wine-program-tests.log 2>&1 || { cat $build/wine-program-tests.log; exit 1; }
grep -h 'PASSED' $build/wine-program-tests.log

# The window through SDL's Windows driver on Xvfb (no window manager): Esc from xdotool ends the
# run after its frame, every picture until then is the reference's, and the window is looked at.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"; wineserver -k >/dev/null 2>&1 || true' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
(export DISPLAY=:$(cat "$scratch/display") SDL_RENDER_DRIVER=software
 $wine $exe --video=window --checksums="$scratch/window.crc" </dev/null >/dev/null 2>"$scratch/window.err" &
 intro=$!
 for _ in $(seq 200); do w=$(xdotool search --name '^vgaintro [0-9]' 2>/dev/null | head -1 || true); [ -n "$w" ] && break; sleep 0.1; done
 [ -n "$w" ] || { echo "no window" >&2; cat "$scratch/window.err" >&2; kill $intro; exit 1; }
 sleep 2.5
 xwd -root -silent > $build/wine-window.xwd
 xdotool windowfocus --sync "$w" key Escape
 wait $intro)
pictures=$(grep -c . "$scratch/window.crc")
head -n "$pictures" tests/expected/frames.crc | cmp - "$scratch/window.crc"
[ "$pictures" -ge 2 ] && [ "$pictures" -lt 266 ]
kill $xvfb && wait $xvfb 2>/dev/null || true
echo "windows: the window ended by its key after $pictures pictures, each the reference's"

# The terminal backend on the Windows console, in a pty: Wine's console draws the half-block
# picture onto the tty (in its own colours and line breaks, so the cells are not compared here),
# and at the end the alternate screen is left, the cursor shown and the tty's settings are as
# they were.
(unset DISPLAY
 script -qfec "stty cols 100 rows 40; stty -g > $scratch/before; $wine $PWD/$exe --video=terminal --press=Esc@f20; echo status \$?; stty -g > $scratch/after" \
   /dev/null >"$scratch/terminal.out" 2>&1 </dev/null)
grep -q 'status 0' "$scratch/terminal.out"
[ "$(grep -o '▀' "$scratch/terminal.out" | wc -l)" -gt 100 ]
cmp "$scratch/before" "$scratch/after"
tr -d '\r\n' <"$scratch/terminal.out" | grep -q $'\e\\[?1049h.*\e\\[?1049l'
echo "windows: the terminal run drew its picture and put the console back"
split "tests"

# The zip: the program, README and the licence notes, and no library beside the program.
zip=$(ls $build/vgaintro-*-windows-x86_64.zip)
cmake -E tar tf "$zip" | tee "$scratch/zip.txt"
for file in vgaintro.exe README.md LICENSE.txt; do grep -q "/$file\$" "$scratch/zip.txt"; done
if x86_64-w64-mingw32-objdump -p $exe | grep 'DLL Name' | grep -viE \
  'kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|version|winmm|bcrypt|msvcrt|setupapi'; then
  echo "the program imports a library Windows does not have" >&2
  exit 1
fi
echo "windows: $exe $(stat -c %s $exe) bytes; $zip $(stat -c %s "$zip") bytes"
echo "== windows step done in $((SECONDS - start)) s"
