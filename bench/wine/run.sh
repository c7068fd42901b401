#!/usr/bin/env bash
# Times korvane.exe under Wine + Xvfb (start, download start, cancel, tool install) with the
# stand-in yt-dlp.exe of the window tests and a local HTTPS release host. Needs the windows
# preset built: scripts/test-windows.sh. --install-only times the tool install alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/windows
bash scripts/wine-session.sh build/windows-bench-wineprefix \
  python3 bench/wine/measure_wine.py "$build/src/main/korvane.exe" \
  "$build/tests/gui/korvane_yt_dlp_stand_in.exe" \
  "$build/tests/gui/korvane_local_releases.exe" "$@"
