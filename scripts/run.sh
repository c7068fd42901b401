#!/usr/bin/env bash
# Installs what korvane needs, builds the release preset and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target korvane
exec build/release/src/main/korvane
