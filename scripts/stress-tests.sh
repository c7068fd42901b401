#!/usr/bin/env bash
# Runs the integration tests (the runner, downloads with Debian's yt-dlp, tool fetches) and the
# unit tests while CPU hogs load every core, each test up to three times: a test that depends on
# thread scheduling or sleeps for an order or a count fails here. Then the whole suite (the
# formats included) on two cores, as a small CI machine runs it: a test that depends on the
# number of cores fails there. Slow; not part of CI.
# Usage: scripts/stress-tests.sh [preset]   (default: debug; tsan and asan work too)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
bash scripts/install-deps.sh test
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$(nproc)"

hogs=()
stop_hogs() {
  [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_hogs EXIT
for _ in $(seq 1 $((2 * $(nproc)))); do
  yes >/dev/null &
  hogs+=("$!")
done

ctest --test-dir "build/$preset" -L 'integration|unit' --repeat until-fail:3 \
  --output-on-failure -j"$(nproc)"

stop_hogs
hogs=()
echo "=== the whole suite on two cores"
taskset -c 0,1 ctest --test-dir "build/$preset" --output-on-failure -j4
