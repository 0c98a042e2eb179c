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

scratch=$(mktemp -d)
cleanup() { rm -rf "$scratch"; wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT
scripts/install-deps.sh --windows xvfb openbox xdotool | tee "$scratch/deps.log"
libraries=$(sed -n 's/^\[libs\] all in .* (\([0-9]*\) s)$/\1/p' "$scratch/deps.log")
echo "== windows: packages in $((SECONDS - mark - ${libraries:-0})) s, libraries in ${libraries:-0} s"
mark=$SECONDS

build=build-windows
# Without debugging information: the zip's program is stripped of it, and on 2 cores the build
# takes a third less without.
cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DINTRO_WERROR=ON >/dev/null
export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
# One server for the whole step (it may be running still from an earlier one), its streams away
# from every test's pipes; the prefix is made while the build runs (which starts no Wine), then
# one warm-up start.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
( [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  # With no window manager Wine waits 2 s in DestroyWindow for a reply that never comes.
  $wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  $wine cmd /c exit ) &
prefix=$!
cmake --build $build -j"$(nproc)" >/dev/null
cmake --build $build --target windows_zip >/dev/null
# The native build's tests of the program are run on the Windows one below.
[ -x build/app_tests ] || cmake --build build --target app_tests >/dev/null
wait $prefix
split "build"

# At once, on every core: the suite (each test program one test, its cases in one process), the
# native build's tests of the program in two shards, and in the foreground the program's own
# headless and terminal runs; the window's run comes after them all (while a headless process
# holds Wine's desktop, a window cannot be made on the X display). Headless means without
# DISPLAY, so that SDL's dummy driver takes the software renderer, not Direct3D. A test process
# that Wine fails to start (seen once in about a thousand: no output at all, in 0.01 s) is run
# once more; a test that fails runs and fails twice.
(unset DISPLAY
 ctest --test-dir $build -j"$(nproc)" --verbose --repeat until-pass:2 >$build/wine-tests.log 2>&1) &
suite=$!
# Those of the program's tests that use no POSIX signals, devices, resource limits or window
# manager on it.
exe=$build/vgaintro.exe
shards=()
for shard in 0 1; do
  (unset DISPLAY
   export INTRO_TEST_PROGRAM=$PWD/$exe INTRO_TEST_EMULATOR=$wine GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard
   build/app_tests --gtest_brief=1 \
     --gtest_filter='Regression.*:Verify.*:WholeRunRecording.*:Program.*:Redirection.*:PressRun.*:PressOption.*:ConsoleOption.*') \
    >$build/wine-program-tests-$shard.log 2>&1 &
  shards+=($!)
done

[ "$($wine $exe --verify </dev/null)" = "265 of 265 pictures identical to the reference" ]
(unset DISPLAY; $wine $exe --video=none --checksums="$scratch/run.crc" </dev/null >/dev/null)
cmp "$scratch/run.crc" tests/expected/frames.crc
echo "windows: --verify and a whole headless run match frames.crc"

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

if ! wait $suite; then
  grep -v '^[0-9]*: \[       OK \]' $build/wine-tests.log | tail -80
  exit 1
fi
grep 'tests passed' $build/wine-tests.log
grep -o '^[0-9]*: \[  PASSED  \] [0-9]* test' $build/wine-tests.log |
  awk '{cases += $5} END {print "windows: the suite ran " cases " cases"}'
for shard in 0 1; do
  wait "${shards[$shard]}" || { cat $build/wine-program-tests-$shard.log; exit 1; }
  grep -h 'PASSED' $build/wine-program-tests-$shard.log
done

# The window through SDL's Windows driver on Xvfb (no window manager): Esc from xdotool ends the
# run after its frame, every picture until then is the reference's, and the window is looked at.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; cleanup' EXIT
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
