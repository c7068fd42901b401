#!/usr/bin/env bash
# Builds korvane.exe and the test programs for 64-bit Windows with mingw-w64 and runs the
# tests under Wine: the test programs headless, korvane.exe in a window, all inside one Xvfb
# (a headless Wine run shortly before one with a display breaks GLFW's helper window).
# The executable ends up in build/windows/src/main/korvane.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
bash scripts/build-windows-deps.sh
export KORVANE_WERROR="${KORVANE_WERROR:-${CI:+ON}}"
jobs="$(nproc)"

echo "=== windows"
cmake --preset windows
cmake --build --preset windows -j"$jobs"
exe=build/windows/src/main/korvane.exe
echo "korvane.exe: $(stat -c %s "$exe") bytes"

# A fresh Wine prefix for every run; no Mono or Gecko installer dialogs.
export WINEPREFIX="$PWD/build/windows-wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
rm -rf "$WINEPREFIX"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  wineboot --init >/dev/null 2>&1
  wineserver -w
  # Wine has no Meiryo; a Japanese collection in its place, where korvane looks for it.
  cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/meiryo.ttc"
  # One Wine program at a time (parallel starts are flaky), on a server kept alive between
  # them: otherwise every test pays for a server start. Its helper processes are started
  # here, so that they do not hold the output pipe of the first test program.
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  # A Wine program now and then dies at start with no output at all; such a test gets
  # up to two more tries.
  ctest --preset windows --repeat until-pass:3
  status=$?
  wineserver -k
  wineserver -w
  exit $status
' run-windows-tests
