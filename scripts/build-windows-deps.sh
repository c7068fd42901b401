#!/usr/bin/env bash
# Builds the libraries of the Windows build with mingw-w64 from Debian's source packages:
# imgui, glfw3, libzstd, bzip2 and libarchive, plus GoogleTest from the sources that
# libgtest-dev installs. zlib comes from libz-mingw-w64-dev; nlohmann/json and stb are
# headers copied from the Linux packages.
# The sources are fetched with `apt-get source` through a private apt configuration made
# from the machine's own sources list; the system's apt configuration is left untouched.
# Everything is rebuilt only when a package version, the compiler or this script changes.
# Usage: scripts/build-windows-deps.sh [output folder, default build/windows-deps]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$(mkdir -p "${1:-$root/build/windows-deps}" && cd "${1:-$root/build/windows-deps}" && pwd)"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
cc="$triple-gcc-posix"
cxx="$triple-g++-posix"
jobs="$(nproc)"
packages=(imgui glfw3 libzstd bzip2 libarchive)

log() { echo "[windows-deps] $*" >&2; }

# --- A private apt that knows the source packages -------------------------------------
apt_dir="$deps/apt"
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: >"$apt_dir/sources.list"
rm -f "$apt_dir/sources.list.d/"*
# One-line format: every "deb" line also as "deb-src".
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$apt_dir/sources.list"
done
# deb822 format: the same entries with Types: deb-src.
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
done
apt_opts=(
  -o "Dir::State=$apt_dir/state"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)

stamp="$deps/stamp"
if ! apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1; then
  if [ -f "$stamp" ] && [ -f "$prefix/lib/libarchive_static.a" ]; then
    log "apt-get update failed (see $apt_dir/update.log); keeping the existing build"
    exit 0
  fi
  cat "$apt_dir/update.log" >&2
  exit 1
fi

# Versions of a source package, newest first (dpkg's ordering).
versions_of() {
  local sorted=() v i placed
  while read -r v; do
    placed=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$v" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
        placed=1
        break
      fi
    done
    [ $placed -eq 1 ] || sorted+=("$v")
  done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

declare -A candidates
wanted=""
for pkg in "${packages[@]}"; do
  candidates[$pkg]="$(versions_of "$pkg")"
  [ -n "${candidates[$pkg]}" ] || { log "no source package $pkg"; exit 1; }
  wanted+="$pkg=${candidates[$pkg]//$'\n'/,}"$'\n'
done
wanted+="googletest=$(dpkg-query -W -f='${Version}' libgtest-dev)"$'\n'
wanted+="zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"$'\n'
wanted+="nlohmann-json3-dev=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"$'\n'
wanted+="libstb-dev=$(dpkg-query -W -f='${Version}' libstb-dev)"$'\n'
wanted+="compiler=$("$cxx" -dumpfullversion)"$'\n'
wanted+="script=$(sha256sum "$0" "$toolchain" | cut -c1-64 | tr '\n' ' ')"$'\n'

if cmp -s "$stamp" <(printf %s "$wanted"); then
  log "up to date ($prefix)"
  exit 0
fi

# --- Sources --------------------------------------------------------------------------
rm -rf "$deps/src" "$deps/build" "$prefix"
mkdir -p "$deps/src" "$deps/build" "$prefix/include" "$prefix/lib"
declare -A source_dir
for pkg in "${packages[@]}"; do
  mkdir -p "$deps/src/$pkg"
  fetched=""
  # A version can be listed while its files are not (yet) in the archive: try the next.
  while read -r version; do
    if (cd "$deps/src/$pkg" && apt-get "${apt_opts[@]}" -q source "$pkg=$version" \
          >"$deps/src/$pkg.log" 2>&1); then
      fetched="$version"
      break
    fi
    log "$pkg $version could not be fetched; trying an older version"
    rm -rf "${deps:?}/src/$pkg/"*
  done <<<"${candidates[$pkg]}"
  [ -n "$fetched" ] || { cat "$deps/src/$pkg.log" >&2; exit 1; }
  source_dir[$pkg]="$(find "$deps/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  log "$pkg $fetched in ${source_dir[$pkg]}"
done

cmake_cross=(
  -G "Unix Makefiles"
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DKORVANE_WINDOWS_DEPS_PREFIX="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix"
)

# --- Headers from the Linux packages --------------------------------------------------
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/include/stb"
cp /usr/include/stb/stb_image.h "$prefix/include/stb/"

# --- bzip2: the library's C files ------------------------------------------------------
log "building bzip2"
(
  cd "${source_dir[bzip2]}"
  mkdir -p "$deps/build/bzip2"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    echo "$f"
  done | xargs -P "$jobs" -I{} "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c {}.c -o "$deps/build/bzip2/{}.o"
  "$triple-ar" rcs "$prefix/lib/libbz2.a" "$deps/build/bzip2/"*.o
  cp bzlib.h "$prefix/include/"
)

# --- zstd: the decompressor is all the ZIP reader needs, the rest is cheap to add -------
log "building libzstd"
make -C "${source_dir[libzstd]}/lib" -j"$jobs" libzstd.a CC="$cc" AR="$triple-ar" \
  ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_ASM=1 >"$deps/build/zstd.log" 2>&1 ||
  { tail -n 30 "$deps/build/zstd.log" >&2; exit 1; }
cp "${source_dir[libzstd]}/lib/libzstd.a" "$prefix/lib/"
cp "${source_dir[libzstd]}/lib/"{zstd.h,zstd_errors.h,zdict.h} "$prefix/include/"

# --- libarchive: only the static library, reading what the tools need ------------------
log "building libarchive"
mkdir -p "$deps/build/shim"
# libarchive looks for the Windows SDK spelling; mingw ships the header in lower case.
echo '#include <bcrypt.h>' >"$deps/build/shim/Bcrypt.h"
cmake -S "${source_dir[libarchive]}" -B "$deps/build/libarchive" "${cmake_cross[@]}" \
  -DCMAKE_C_FLAGS="-I$deps/build/shim" \
  -DZLIB_USE_STATIC_LIBS=ON -DPOSIX_REGEX_LIB=NONE \
  -DENABLE_ZSTD=ON -DENABLE_BZip2=ON -DENABLE_ZLIB=ON -DENABLE_CNG=ON \
  -DENABLE_LZMA=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBXML2=OFF \
  -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_LibGCC=OFF \
  -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF \
  -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF -DENABLE_WERROR=OFF \
  >"$deps/build/libarchive-configure.log" 2>&1 ||
  { tail -n 40 "$deps/build/libarchive-configure.log" >&2; exit 1; }
cmake --build "$deps/build/libarchive" --target archive_static -j"$jobs" \
  >"$deps/build/libarchive.log" 2>&1 || { tail -n 40 "$deps/build/libarchive.log" >&2; exit 1; }
cp "$deps/build/libarchive/libarchive/libarchive_static.a" "$prefix/lib/"
cp "${source_dir[libarchive]}/libarchive/"{archive.h,archive_entry.h} "$prefix/include/"

# --- GLFW ------------------------------------------------------------------------------
log "building glfw3"
cmake -S "${source_dir[glfw3]}" -B "$deps/build/glfw" "${cmake_cross[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
  -DGLFW_BUILD_DOCS=OFF -DGLFW_INSTALL=ON >"$deps/build/glfw.log" 2>&1 &&
  cmake --build "$deps/build/glfw" -j"$jobs" >>"$deps/build/glfw.log" 2>&1 &&
  cmake --install "$deps/build/glfw" >>"$deps/build/glfw.log" 2>&1 ||
  { tail -n 40 "$deps/build/glfw.log" >&2; exit 1; }

# --- Dear ImGui with its GLFW and OpenGL 3 back ends -----------------------------------
log "building imgui"
(
  cd "${source_dir[imgui]}"
  mkdir -p "$deps/build/imgui"
  printf '%s\n' imgui imgui_draw imgui_tables imgui_widgets imgui_demo misc/cpp/imgui_stdlib \
    backends/imgui_impl_glfw backends/imgui_impl_opengl3 |
    xargs -P "$jobs" -I{} sh -c \
      '"$0" -O2 -std=c++17 -w -I. -I"$1/include" -c {}.cpp -o "$2/$(basename {}).o"' \
      "$cxx" "$prefix" "$deps/build/imgui"
  "$triple-ar" rcs "$prefix/lib/libimgui.a" "$deps/build/imgui/"*.o
  mkdir -p "$prefix/include/imgui/backends"
  cp imconfig.h imgui.h imgui_internal.h imstb_rectpack.h imstb_textedit.h imstb_truetype.h \
    misc/cpp/imgui_stdlib.h "$prefix/include/imgui/"
  cp backends/imgui_impl_glfw.h backends/imgui_impl_opengl3.h \
    backends/imgui_impl_opengl3_loader.h "$prefix/include/imgui/backends/"
)

# --- GoogleTest ------------------------------------------------------------------------
log "building googletest"
cmake -S /usr/src/googletest -B "$deps/build/googletest" "${cmake_cross[@]}" \
  -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >"$deps/build/googletest.log" 2>&1 &&
  cmake --build "$deps/build/googletest" -j"$jobs" >>"$deps/build/googletest.log" 2>&1 &&
  cmake --install "$deps/build/googletest" >>"$deps/build/googletest.log" 2>&1 ||
  { tail -n 40 "$deps/build/googletest.log" >&2; exit 1; }

rm -rf "$deps/build"
printf %s "$wanted" >"$stamp"
log "done: $prefix"
