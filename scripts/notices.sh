#!/usr/bin/env bash
# Writes THIRD_PARTY_NOTICES.txt for one build of korvane from the libraries listed in
# packaging/libraries-<platform>.txt: each library's version, licence and the full copyright
# file of the Debian package it came from (an installed binary package, or the unpacked
# source package that scripts/build-windows-deps.sh built), then the full text of every
# licence those files refer to in /usr/share/common-licenses.
# Usage: scripts/notices.sh linux|windows <version> <output file> [windows-deps folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
platform="${1:?linux or windows}"
version="${2:?korvane version}"
output="${3:?output file}"
deps="${4:-$root/build/windows-deps}"
table="$root/packaging/libraries-$platform.txt"
[ -f "$table" ] || { echo "notices: no $table" >&2; exit 2; }

fail() { echo "notices: $*" >&2; exit 1; }

# Prints "<version> <copyright file>" for a source field of the table.
locate() {
  local kind="${1%%:*}" name="${1#*:}" dsc dir
  case "$kind" in
    deb)
      local v
      v="$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)" ||
        fail "Debian package $name is not installed"
      [ -f "/usr/share/doc/$name/copyright" ] || fail "no /usr/share/doc/$name/copyright"
      echo "$v /usr/share/doc/$name/copyright"
      ;;
    src)
      dsc="$(find "$deps/src/$name" -maxdepth 1 -name '*.dsc' 2>/dev/null | head -n 1)"
      [ -n "$dsc" ] || fail "no source package $name in $deps/src (run scripts/build-windows-deps.sh)"
      dir="$(find "$deps/src/$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      [ -f "$dir/debian/copyright" ] || fail "no debian/copyright in $dir"
      echo "$(sed -n 's/^Version: //p' "$dsc" | head -n 1) $dir/debian/copyright"
      ;;
    *) fail "unknown source $1 in $table" ;;
  esac
}

names=() sources=() licences=() uses=() versions=() files=()
while IFS='|' read -r name source licence use; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  read -r v file < <(locate "$source")
  names+=("$name") sources+=("$source") licences+=("$licence") uses+=("$use")
  versions+=("$v") files+=("$file")
done <"$table"
[ ${#names[@]} -gt 0 ] || fail "$table lists no library"

case "$platform" in
  linux)
    title="korvane $version for Linux (x86-64)"
    how="The korvane executable is built on Debian 12 from Debian's packages. Some libraries are
built into it; the others are shared libraries that Debian installs and korvane loads at
run time (they are not in this archive). The Debian package named with each library is the
one it was built against, and its copyright file is quoted in full. Those shared libraries
load further ones in turn (GTK's, for example); Debian keeps the copyright file of every
installed package in /usr/share/doc/<package>/copyright."
    ;;
  windows)
    title="korvane $version for Windows (x86-64)"
    how="korvane.exe is one statically linked program: every library below is built into it.
They were compiled with mingw-w64 from Debian's source packages (or taken from Debian's
packages where named so), and each library's Debian copyright file is quoted in full.
Everything else korvane.exe uses is part of Windows."
    ;;
  *) fail "unknown platform $platform" ;;
esac

tmp="$output.tmp"
{
  echo "Third-party software in $title"
  echo
  echo "korvane itself is under the MIT License (see LICENSE)."
  echo
  echo "$how"
  echo
  for i in "${!names[@]}"; do
    printf '  %s %s\n      %s; %s\n' "${names[$i]}" "${versions[$i]}" "${licences[$i]}" "${uses[$i]}"
  done
  cat <<'EOF'

Tools that korvane downloads

yt-dlp, Deno and FFmpeg (with ffprobe) are not part of this archive. korvane downloads them
from their projects' release pages only when you ask for it (the "Install/update tools"
button, or a download started while yt-dlp is missing) and puts them beside the executable.
Each comes under its own licence:
  yt-dlp   The Unlicense (public domain)       https://github.com/yt-dlp/yt-dlp
  Deno     MIT License                         https://github.com/denoland/deno
  FFmpeg   GNU GPL version 3 (the builds that korvane fetches include GPL parts)
           https://ffmpeg.org/legal.html; builds from https://www.gyan.dev/ffmpeg/builds/
           (Windows) and https://github.com/BtbN/FFmpeg-Builds (Linux)
EOF
  for i in "${!names[@]}"; do
    echo
    echo "================================================================================"
    echo "${names[$i]} ${versions[$i]}"
    echo "Licence: ${licences[$i]}"
    case "${sources[$i]}" in
      deb:*) echo "Debian package ${sources[$i]#deb:} ${versions[$i]}: /usr/share/doc/${sources[$i]#deb:}/copyright" ;;
      src:*) echo "Debian source package ${sources[$i]#src:} ${versions[$i]}: debian/copyright" ;;
    esac
    echo "================================================================================"
    echo
    cat "${files[$i]}"
  done
  # Licences that the copyright files name by their path in Debian.
  mapfile -t common < <(cat "${files[@]}" |
    grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' | sort -u)
  seen=""
  for path in "${common[@]}"; do
    [ -f "$path" ] || continue
    real="$(readlink -f "$path")"
    [[ " $seen " == *" $real "* ]] && continue
    seen+=" $real"
    echo
    echo "================================================================================"
    if [ "$real" = "$path" ]; then echo "$path (referred to above)"; else echo "$real (referred to above as $path)"; fi
    echo "================================================================================"
    echo
    cat "$real"
  done
} >"$tmp"
# Windows line endings in the Windows archive.
[ "$platform" = linux ] || sed -i 's/\r*$/\r/' "$tmp"
mv "$tmp" "$output"
