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

# A Wine program now and then dies at start with no output at all; such a test gets up to
# two more tries.
bash scripts/wine-session.sh build/windows-wineprefix ctest --preset windows --repeat until-pass:3
