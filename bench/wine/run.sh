#!/usr/bin/env bash
# Times korvane.exe under Wine + Xvfb (start, download start, cancel) with the stand-in
# yt-dlp.exe of the window tests. Needs the windows preset built: scripts/test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/windows
export WINEPREFIX="$PWD/build/windows-wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  wineboot --init >/dev/null 2>&1
  wineserver -w
  cp -n /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/meiryo.ttc"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  python3 bench/wine/measure_wine.py "$@"
  status=$?
  wineserver -k
  wineserver -w
  exit $status
' measure-wine "$build/src/main/korvane.exe" "$build/tests/gui/korvane_yt_dlp_stand_in.exe"
