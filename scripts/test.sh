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
