#!/usr/bin/env bash
# Installs the Debian packages korvane needs to build, run and test.
# Usage: scripts/install-deps.sh [build|test|windows]...
set -euo pipefail

build_pkgs=(
  build-essential cmake pkg-config
  libimgui-dev libglfw3-dev libstb-dev libfreetype-dev libgl-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libarchive-dev
  libfontconfig-dev libgtk-3-dev libx11-dev fonts-noto-cjk
)
test_pkgs=(
  libgtest-dev libgmock-dev yt-dlp ffmpeg python3 openssl zip unzip zstd xz-utils
  libarchive-tools xvfb xauth xdotool xclip x11-utils imagemagick procps dbus-daemon
)
windows_pkgs=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 dpkg-dev tesseract-ocr tesseract-ocr-jpn fonts-dejavu-core
)
bench_pkgs=(libbenchmark-dev hyperfine)

want=("${build_pkgs[@]}")
for group in "$@"; do
  case "$group" in
    build) ;;
    test) want+=("${test_pkgs[@]}") ;;
    windows) want+=("${test_pkgs[@]}" "${windows_pkgs[@]}") ;;
    bench) want+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
