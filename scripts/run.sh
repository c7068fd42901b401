#!/usr/bin/env bash
# Installs what korvane needs, builds the release preset and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
# The program alone: the test and benchmark tools need not be installed for it.
cmake --preset release -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
cmake --build --preset release -j"$(nproc)" --target korvane
exec build/release/src/main/korvane
