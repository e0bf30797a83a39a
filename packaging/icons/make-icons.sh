#!/bin/sh
# Redraws the application icon in the hicolor theme from the hedgehog mascot
# (tools/mascot/mascot.mjs): hicolor/scalable/apps/be.meltrova.kalemba.svg and a PNG for
# every size from 16 to 512 pixels. Needs node, rsvg-convert (librsvg2-bin) and ImageMagick.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
ID=be.meltrova.kalemba
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
node "$repo/tools/mascot/mascot.mjs" "$tmp" >/dev/null
mkdir -p "$here/hicolor/scalable/apps"
cp "$tmp/mascot.svg" "$here/hicolor/scalable/apps/$ID.svg"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$tmp/mascot.svg" -o "$tmp/$size.png"
  # No dates or text chunks, so the same drawing gives the same bytes.
  convert "$tmp/$size.png" -strip -define png:exclude-chunks=date,time -define png:compression-level=9 \
    "$here/hicolor/${size}x${size}/apps/$ID.png"
  echo "hicolor/${size}x${size}/apps/$ID.png"
done
echo "hicolor/scalable/apps/$ID.svg"
