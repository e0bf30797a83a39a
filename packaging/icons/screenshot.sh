#!/bin/sh
# Pictures of the installed icon as a menu shows it, for docs/screenshots/: the 48 px and 256 px
# hicolor icons on a light and a dark menu background, each with the entry's name under it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../.." && pwd)/docs/screenshots
for size in 48 256; do
  icon="$here/hicolor/${size}x${size}/apps/be.meltrova.kalemba.png"
  pad=$((size / 3)); point=$((size / 5 < 11 ? 11 : size / 5))
  tile() {  # $1 background, $2 text colour, $3 output
    convert -background "$1" -fill "$2" -font DejaVu-Sans -pointsize "$point" \
      "$icon" -gravity center label:Kalemba -append -bordercolor "$1" -border "$pad" "$3"
  }
  tmp=$(mktemp -d)
  tile '#f6f5f4' '#2e3436' "$tmp/light.png"
  tile '#242424' '#ffffff' "$tmp/dark.png"
  convert "$tmp/light.png" "$tmp/dark.png" +append -strip -define png:exclude-chunks=date,time "$out/icon-menu-$size.png"
  rm -rf "$tmp"
  echo "$out/icon-menu-$size.png"
done
