#!/bin/sh
# Builds the Windows installer of Kalemba around a kalemba.exe:
#   sh tools/windows/installer.sh --exe PATH/kalemba.exe --version 1.0.1 --out DIR
# writes DIR/kalemba-1.0.1-windows-x86_64-setup.exe and prints its path. It needs makensis
# (Debian's nsis) and node.
set -eu
root=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
usage() { echo "usage: sh tools/windows/installer.sh --exe PATH/kalemba.exe --version X.Y.Z --out DIR" >&2; exit 2; }
exe='' version='' out=''
while [ $# -gt 0 ]; do
  case $1 in
    --exe) [ $# -ge 2 ] || usage; exe=$2; shift 2 ;;
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done
if [ -z "$exe" ] || [ -z "$version" ] || [ -z "$out" ]; then usage; fi
# The version names the file and becomes the installer's four-part version resource.
if ! printf '%s\n' "$version" | grep -Eqx '(0|[1-9][0-9]{0,4})\.(0|[1-9][0-9]{0,4})\.(0|[1-9][0-9]{0,4})'; then
  echo "installer.sh: the version must be three numbers, as 1.0.1 (got \"$version\")" >&2
  exit 2
fi
[ -f "$exe" ] || { echo "installer.sh: no program at $exe" >&2; exit 1; }
command -v makensis >/dev/null || { echo "installer.sh: makensis is not installed (Debian package nsis)" >&2; exit 1; }
command -v node >/dev/null || { echo "installer.sh: node is not installed" >&2; exit 1; }
mkdir -p "$out"

# Everything the script packs is copied into a staging folder of fixed names, so no path given
# here ends up inside the script that makensis reads.
stage=$(mktemp -d "${TMPDIR:-/tmp}/kalemba-installer.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
cp "$exe" "$stage/kalemba.exe"
cp "$root/third_party/webview2/x64/WebView2Loader.dll" "$stage/WebView2Loader.dll"
cp "$root/third_party/webview2/LICENSE.txt" "$stage/WebView2-LICENSE.txt"

# The installer's icon: the program's own, made from its PNG icons as the build makes it.
icons=$root/packaging/icons/hicolor
node "$root/tools/windows/make-ico.mjs" "$stage/kalemba.ico" \
  $(for s in 16 24 32 48 64 256; do printf '%s ' "$icons/${s}x$s/apps/be.meltrova.kalemba.png"; done)

makensis -NOCD -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$stage" \
  "$root/packaging/windows/kalemba.nsi" >&2
target=$out/kalemba-$version-windows-x86_64-setup.exe
mv "$stage/kalemba-setup.exe" "$target"
printf '%s\n' "$target"
