#!/usr/bin/env bash
# Makes a release archive of korvane in dist/ with CMake's install rules and CPack, then
# writes dist/SHA256SUMS for this version's archives there.
#   linux    the release preset's korvane alone (no tests, no benchmarks: only the program is
#            compiled), as dist/korvane-<version>-linux-x86_64.tar.gz
#   windows  korvane.exe of the windows preset (the build scripts/test-windows.sh makes, reused
#            when it is there), as dist/korvane-<version>-windows-x86_64.zip
# Usage: scripts/package.sh linux|windows
set -euo pipefail
cd "$(dirname "$0")/.."
# As the test scripts set it, so that the build they left is reused, not reconfigured.
export KORVANE_WERROR="${KORVANE_WERROR:-${CI:+ON}}"
jobs="$(nproc)"

case "${1:-}" in
  linux)
    bash scripts/install-deps.sh build
    cmake --preset release -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
    build=build/release
    ;;
  windows)
    bash scripts/install-deps.sh windows
    bash scripts/build-windows-deps.sh
    cmake --preset windows
    build=build/windows
    ;;
  *)
    echo "usage: $0 linux|windows" >&2
    exit 2
    ;;
esac

cmake --build "$build" -j"$jobs" --target korvane korvane_notices
name="$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
[ -n "$name" ] || { echo "no package name in $build/CPackConfig.cmake" >&2; exit 1; }
# CPack works in a folder of the build tree; only the archive goes to dist/.
rm -rf "$build/package-out"
cpack --config "$build/CPackConfig.cmake" -B "$build/package-out"
mkdir -p dist
archive="$(cd "$build/package-out" && ls "$name".*)"
mv "$build/package-out/$archive" dist/
echo "dist/$archive: $(stat -c %s "dist/$archive") bytes"

version="${name#korvane-}"
version="${version%%-*}"
(
  cd dist
  sums=()
  for f in "korvane-$version-linux-x86_64.tar.gz" "korvane-$version-windows-x86_64.zip"; do
    [ -f "$f" ] && sums+=("$f")
  done
  sha256sum "${sums[@]}" >SHA256SUMS.tmp
  mv SHA256SUMS.tmp SHA256SUMS
)
cat dist/SHA256SUMS
