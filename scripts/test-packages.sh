#!/usr/bin/env bash
# Checks the release archives that scripts/package.sh left in dist/: lists each one, compares
# its files with what a release holds, checks the licences, the README and SHA256SUMS, and
# starts the program from a fresh extraction with the GUI start tests: the Linux korvane
# under Xvfb, korvane.exe under Wine.
# Usage: scripts/test-packages.sh [linux] [windows]   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
version="$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
top="korvane-$version"
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check <description> <command>...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

work="$(mktemp -d /tmp/korvane-packages.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Every sum in SHA256SUMS matches its file, and the archives to check are among them.
check "dist/SHA256SUMS matches the archives" bash -c "cd dist && sha256sum --check --strict SHA256SUMS"
for platform in "${platforms[@]}"; do
  case "$platform" in
    linux) archive="dist/$top-linux-x86_64.tar.gz" ;;
    windows) archive="dist/$top-windows-x86_64.zip" ;;
    *) echo "unknown platform: $platform" >&2; exit 2 ;;
  esac
  check "$archive is listed in dist/SHA256SUMS" grep -q "  $(basename "$archive")\$" dist/SHA256SUMS
done

# The README's first section names this version's archives.
for name in "$top-linux-x86_64.tar.gz" "$top-windows-x86_64.zip"; do
  check "README.md names $name" grep -q "$name" README.md
done
check "README.md names no other version's archive" \
  bash -c "! grep -o 'korvane-[0-9][0-9.]*[0-9]-[a-z]*-x86_64' README.md | grep -v '^$top-'"

same_lines() { # same_lines <expected> <actual>: two newline-separated lists, order ignored
  if [ "$(sort <<<"$1")" = "$(sort <<<"$2")" ]; then return 0; fi
  diff <(sort <<<"$1") <(sort <<<"$2") >&2 || true
  return 1
}

# The notices name korvane's version and quote a copyright file for every listed library.
notices_cover_table() { # notices_cover_table <notices> <table>
  local name
  grep -q "^Third-party software in korvane $version for " "$1" || return 1
  while IFS='|' read -r name _; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    awk -v start="$name " 'index($0, start) == 1 { found = 1 } END { exit !found }' "$1" ||
      { echo "not in the notices: $name" >&2; return 1; }
  done <"$2"
}

# The Debian packages that hold the shared libraries an ELF file names (DT_NEEDED) and those
# it opens by soname when a feature is first used (the sonames are strings in the file).
needed_packages() {
  local lib path
  {
    for lib in $(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path="$(ldd "$1" | awk -v lib="$lib" '$1 == lib { print $3 }')"
      package_of "$lib" "$path"
    done
    for lib in $(strings -n 6 "$1" | grep -E '^lib[A-Za-z0-9_+.-]*\.so\.[0-9]+$' | sort -u); do
      path="$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ { print $NF; exit }')"
      package_of "$lib" "$path"
    done
  } | sort -u
}

# The Debian package that ships path (the library lib), or ?lib.
package_of() { # package_of <lib> <path>
  local lib="$1" path="$2" candidate package=""
  # dpkg knows a file by the path its package ships, which /usr merging can hide.
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    [ -n "$candidate" ] || continue
    package="$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1)" && [ -n "$package" ] && break
  done
  echo "${package:-?$lib}"
}

# Succeeds when every line of the first list is in the second, and names what is not.
all_in() { # all_in <list> <list>
  local missing
  missing="$(comm -23 <(sort -u <<<"$1") <(sort -u <<<"$2"))"
  [ -z "$missing" ] || { echo "missing: $(tr '\n' ' ' <<<"$missing")" >&2; return 1; }
}

# The installed packages that the named ones depend on, directly or not, and themselves.
installed_closure() {
  local -A depends=() seen=()
  local queue=("$@") p rest dep
  while read -r p rest; do
    depends[${p%%:*}]="$rest"
  done < <(dpkg-query -W -f='${Package} ${Depends},${Pre-Depends}\n' |
           sed 's/([^)]*)//g; s/[,|]/ /g; s/:[a-z0-9]*//g')
  while [ ${#queue[@]} -gt 0 ]; do
    p="${queue[0]}"
    queue=("${queue[@]:1}")
    [ -z "${seen[$p]:-}" ] || continue
    seen[$p]=1
    echo "$p"
    for dep in ${depends[$p]:-}; do
      [ -n "${seen[$dep]:-}" ] || queue+=("$dep")
    done
  done
}

table_packages() { # the deb: packages of a libraries table
  sed -n 's/^[^#][^|]*|deb:\([^|]*\)|.*/\1/p' "$1" | sort -u
}

check_linux() {
  local archive="dist/$top-linux-x86_64.tar.gz" dir="$work/linux" folder
  echo "=== $archive"
  tar -tvzf "$archive"
  check "linux: the archive holds one folder $top/ with the release files" same_lines \
    "$(printf "$top/%s\n" "" korvane LICENSE THIRD_PARTY_NOTICES.txt README.txt korvane.png korvane.desktop)" \
    "$(tar -tzf "$archive")"
  mkdir -p "$dir"
  tar -xzf "$archive" -C "$dir"
  folder="$dir/$top"
  check "linux: korvane is an x86-64 executable" \
    bash -c "[ -x '$folder/korvane' ] && readelf -h '$folder/korvane' | grep -q 'Machine: *Advanced Micro Devices X86-64'"
  check "linux: LICENSE is korvane's MIT licence" cmp -s "$folder/LICENSE" LICENSE
  check "linux: README.txt names the version" grep -q "^korvane $version for Linux" "$folder/README.txt"
  check "linux: THIRD_PARTY_NOTICES.txt covers every listed library" \
    notices_cover_table "$folder/THIRD_PARTY_NOTICES.txt" packaging/libraries-linux.txt
  check "linux: korvane.png is the 64-pixel icon" cmp -s "$folder/korvane.png" resources/icon.png
  check "linux: korvane.desktop starts korvane" \
    bash -c "grep -qx 'Exec=korvane' '$folder/korvane.desktop' && grep -qx 'Icon=korvane' '$folder/korvane.desktop'"

  # Every shared library korvane names comes from a package whose licence is in the notices,
  # and from a package that the README's apt-get line installs (or that one of those needs).
  local needed line covered p
  needed="$(needed_packages "$folder/korvane")"
  echo "linux: korvane loads libraries from: $(tr '\n' ' ' <<<"$needed")"
  check "linux: every package korvane loads a library from is in the notices" \
    all_in "$needed" "$(table_packages packaging/libraries-linux.txt)"
  line="$(sed -n 's/^ *sudo apt-get install //p' "$folder/README.txt")"
  covered="$(installed_closure $line)"
  check "linux: the README's apt-get line brings every package korvane loads a library from" \
    all_in "$needed" "$covered"
  check "linux: README.md's apt-get line is the release README's" \
    grep -qxF "  sudo apt-get install $line" README.md

  # The packaged program starts from the extracted folder and leaves nothing else behind.
  local before
  before="$(cd "$folder" && ls -A)"
  check "linux: the packaged korvane starts under Xvfb (window_start_test.py)" \
    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    python3 tests/gui/window_start_test.py --in-place "$folder/korvane"
  check "linux: the folder holds what it held after extraction" same_lines "$before" "$(cd "$folder" && ls -A)"
}

check_windows() {
  local archive="dist/$top-windows-x86_64.zip" dir folder f
  echo "=== $archive"
  unzip -l "$archive"
  check "windows: the archive holds one folder $top/ with the release files" same_lines \
    "$(printf "$top/%s\n" "" korvane.exe LICENSE.txt THIRD_PARTY_NOTICES.txt README.txt)" \
    "$(unzip -Z1 "$archive")"
  # A folder named in Japanese above the release folder: the path must stay UTF-16 throughout.
  dir="$work/windows/動画ツール"
  mkdir -p "$dir"
  unzip -q "$archive" -d "$dir"
  folder="$dir/$top"
  check "windows: korvane.exe is a 64-bit Windows program" \
    bash -c "x86_64-w64-mingw32-objdump -f '$folder/korvane.exe' | grep -q 'file format pei-x86-64'"
  for f in README.txt LICENSE.txt THIRD_PARTY_NOTICES.txt; do
    check "windows: $f has Windows line endings only" \
      python3 -c 'import sys; b = open(sys.argv[1], "rb").read(); sys.exit(not b.endswith(b"\r\n") or b.count(b"\n") != b.count(b"\r\n"))' "$folder/$f"
  done
  check "windows: LICENSE.txt is korvane's MIT licence" cmp -s <(tr -d '\r' <"$folder/LICENSE.txt") LICENSE
  check "windows: README.txt names the version" grep -q "^korvane $version for Windows" "$folder/README.txt"
  check "windows: THIRD_PARTY_NOTICES.txt covers every listed library" \
    notices_cover_table "$folder/THIRD_PARTY_NOTICES.txt" packaging/libraries-windows.txt
  # Every source package that the Windows dependency build compiles is listed.
  local built listed
  built="$(sed -n 's/^packages=(\(.*\))$/\1/p' scripts/build-windows-deps.sh | tr ' ' '\n' | sort -u)"
  listed="$(sed -n 's/^[^#][^|]*|src:\([^|]*\)|.*/\1/p' packaging/libraries-windows.txt | sort -u)"
  check "windows: every source package built for korvane.exe is in the notices" same_lines "$built" "$listed"

  # The packaged program starts from the extracted folder under Wine. A Wine program now and
  # then dies at start with no output at all: up to three tries, as the Windows suite does.
  local before status=1 try
  before="$(cd "$folder" && ls -A)"
  for try in 1 2 3; do
    if KORVANE_VERSION="$version" bash scripts/wine-session.sh "$work/wineprefix" \
      python3 "$root/tests/gui/wine_start_test.py" --in-place "$folder/korvane.exe"; then
      status=0
      break
    fi
    echo "wine_start_test.py failed (try $try)" >&2
  done
  check "windows: the packaged korvane.exe starts under Wine (wine_start_test.py)" [ $status -eq 0 ]
  check "windows: the folder holds what it held after extraction" same_lines "$before" "$(cd "$folder" && ls -A)"
}

for platform in "${platforms[@]}"; do
  "check_$platform"
done
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all package checks passed"
