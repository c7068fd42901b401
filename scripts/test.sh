#!/usr/bin/env bash
# Installs what the tests need, builds and runs the whole suite: the debug build (unit,
# integration and GUI tests), then the unit and integration tests under ASan+UBSan and TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
export KORVANE_WERROR="${KORVANE_WERROR:-${CI:+ON}}"
jobs="$(nproc)"
for preset in ${KORVANE_TEST_PRESETS:-debug asan tsan}; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

# What yt-dlp makes of korvane's options once more with the current release, the one that
# Install/update tools fetches, where a copy of it is at hand (shared/tools beside the
# checkout, or KORVANE_CURRENT_YT_DLP): the format table and the download options, in a debug
# build of their own that names that yt-dlp.
current="${KORVANE_CURRENT_YT_DLP:-../shared/tools/yt-dlp/yt-dlp}"
if [ -f "$current" ]; then
  current="$(realpath "$current")"
  echo "=== formats with yt-dlp $(python3 "$current" --version)"
  cmake -S . -B build/current-yt-dlp -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_WARNINGS_AS_ERRORS="${KORVANE_WERROR}" -DYT_DLP="$current"
  cmake --build build/current-yt-dlp -j"$jobs" --target korvane_format_tests korvane_options_tests
  KORVANE_TEST_YT_DLP="$current" ctest --test-dir build/current-yt-dlp -L formats -j"$jobs" \
    --output-on-failure --no-tests=error --timeout 300
else
  echo "=== no copy of the current yt-dlp release at $current: the formats ran with Debian's alone"
fi
