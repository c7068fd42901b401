#!/bin/sh
# Makes docs/screenshots/*.png: the first start, the queue with Options open at 660 x 540 and
# the card of a link, in English and Japanese, from the real window under Xvfb.
#   scripts/screenshots.sh [KORVANE]   (default: the debug build's, built first)
set -eu
cd "$(dirname "$0")/.."
exe=${1:-}
if [ -z "$exe" ]; then
  cmake --build --preset debug -j4 --target korvane >/dev/null
  exe=build/debug/src/main/korvane
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  python3 scripts/screenshots.py "$exe" docs/screenshots
