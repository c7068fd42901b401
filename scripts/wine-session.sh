#!/usr/bin/env bash
# Runs a command inside one Xvfb, with a fresh Wine prefix set up the way korvane's Windows
# tests need it, and returns the command's exit status.
# (A headless Wine run shortly before one with a display breaks GLFW's helper window, so
# everything that runs Wine goes inside the one display.)
# Usage: scripts/wine-session.sh <Wine prefix folder, emptied first> <command> [argument]...
set -euo pipefail
mkdir -p "$1"
WINEPREFIX="$(cd "$1" && pwd)"
shift
export WINEPREFIX
# No Mono or Gecko installer dialogs.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
rm -rf "$WINEPREFIX"

xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c '
  set -u
  wineboot --init >/dev/null 2>&1
  wineserver -w
  # Wine has no Meiryo; a Japanese collection in its place, where korvane looks for it.
  cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/meiryo.ttc"
  # A program that crashes ends at once with its backtrace on standard error, instead of
  # waiting behind a crash dialog until a test times out and kills it.
  wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # One Wine program at a time (parallel starts are flaky), on a server kept alive between
  # them: otherwise every program pays for a server start. Its helper processes are started
  # here, so that they do not hold the output pipe of the first program.
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  "$@"
  status=$?
  wineserver -k
  wineserver -w
  exit $status
' wine-session "$@"
