#!/usr/bin/env bash
# Times korvane.exe under Wine + Xvfb (start, download start, cancel) with the stand-in
# yt-dlp.exe of the window tests. Needs the windows preset built: scripts/test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/windows
bash scripts/wine-session.sh build/windows-bench-wineprefix \
  python3 bench/wine/measure_wine.py "$build/src/main/korvane.exe" \
  "$build/tests/gui/korvane_yt_dlp_stand_in.exe"
