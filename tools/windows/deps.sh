#!/bin/sh
# Builds the libraries the Windows build needs and Debian has no MinGW build of: libsodium and
# Brotli, static, from Debian's own source packages, with the MinGW-w64 cross-compilers. Each is
# built once per source version into a cache folder that later runs reuse:
#   $KALEMBA_MINGW_DEPS (default ~/.cache/kalemba/mingw)/<package>-<version>/{include,lib}
# Prints the cache folder of the last library as "prefix <folder>" lines, one per library.
# Needs root once, to add the deb-src line for the archive the machine already uses.
set -eu
cache=${KALEMBA_MINGW_DEPS:-$HOME/.cache/kalemba/mingw}
host=x86_64-w64-mingw32
mkdir -p "$cache"

# Source packages come from the archive the machine installs from: its deb lines, as deb-src.
source_list=/etc/apt/sources.list.d/kalemba-deb-src.sources
have_sources() { apt-cache showsrc libsodium 2>/dev/null | grep -q '^Version:'; }
if ! have_sources; then
  if [ ! -f "$source_list" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      grep -q 'deb.debian.org\|debian' "$f" || continue
      sed -n '/^Types:/s/.*/Types: deb-src/p; /^Types:/!p' "$f"
      echo
    done > "$source_list.new"
    if [ -f /etc/apt/sources.list ]; then
      grep '^deb ' /etc/apt/sources.list | grep -v nodesource | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/kalemba-deb-src.list || true
    fi
    mv "$source_list.new" "$source_list"
  fi
  apt-get update -qq
  have_sources || { echo "windows deps: no source package of libsodium in the machine's archives" >&2; exit 1; }
fi

# Fetches the newest source of a package that the archive actually serves (a mirror may list a
# security update's source without carrying its files: then the release's own) into $work/$1;
# prints its version.
fetch_source() {
  mkdir -p "$work/$1"
  suites=$(sed -n 's/^Suites: //p' "$source_list" 2>/dev/null | tr ' ' '\n' | grep -v security || true)
  for target in "$1" $(for s in $suites; do echo "$1/$s"; done); do
    if (cd "$work/$1" && apt-get source -qq --download-only "$target" >/dev/null 2>&1); then
      ls "$work/$1"/*.dsc | sed 's/.*_\(.*\)\.dsc$/\1/'; return
    fi
    rm -f "$work/$1"/*
  done
  echo "windows deps: no source of $1 can be downloaded" >&2; exit 1
}

# Unpacks a source package fetched by fetch_source; prints its source tree.
unpack() {
  (cd "$work/$1" && dpkg-source -x --no-check ./*.dsc "$work/$1-src" >/dev/null)
  echo "$work/$1-src"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jobs=$(nproc)

sodium_version=$(fetch_source libsodium)
sodium=$cache/libsodium-$sodium_version
if [ ! -f "$sodium/.done" ]; then
  src=$(unpack libsodium)
  rm -rf "$sodium"
  (cd "$src" && { [ -x configure ] || ./autogen.sh -s >/dev/null 2>&1 || autoreconf -fi >/dev/null; } && CC=$host-gcc-posix ./configure --host=$host --prefix="$sodium" --disable-shared --enable-static \
     --disable-dependency-tracking --with-pic=no >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
  touch "$sodium/.done"
fi
echo "prefix $sodium"

brotli_version=$(fetch_source brotli)
brotli=$cache/brotli-$brotli_version
if [ ! -f "$brotli/.done" ]; then
  src=$(unpack brotli)
  rm -rf "$brotli"
  cmake -S "$src" -B "$src/build-mingw" -G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_RC_COMPILER=$host-windres -DBUILD_SHARED_LIBS=OFF \
    -DBROTLI_DISABLE_TESTS=ON -DCMAKE_INSTALL_PREFIX="$brotli" >/dev/null
  cmake --build "$src/build-mingw" >/dev/null
  cmake --install "$src/build-mingw" >/dev/null
  touch "$brotli/.done"
fi
echo "prefix $brotli"
