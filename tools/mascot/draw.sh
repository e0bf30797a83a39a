#!/bin/sh
# Redraws the mascot pictures in content/images from tools/mascot/mascot.mjs:
#   kalemba-mascot.png  the hedgehog alone (also the window icon and the sidebar picture)
#   logo-kalemba.png    the hedgehog with its speech bubble
#   logo-kalemba.gif    the same, animated (types "...", then "Aa" pops in; waves, bobs, blinks)
# Needs node, rsvg-convert (Debian: librsvg2-bin) and ImageMagick.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../.." && pwd)/content/images
for tool in node rsvg-convert convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "draw.sh: $tool is missing" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$out"

node "$here/mascot.mjs" "$tmp"

SIZE=512
# No dates or text chunks in the files, so the same sources give the same bytes.
png_out() { convert "$1" -strip -define png:exclude-chunks=date,time -define png:compression-level=9 "$2"; }

rsvg-convert -w $SIZE -h $SIZE "$tmp/mascot.svg" -o "$tmp/mascot.png"
rsvg-convert -w $SIZE -h $SIZE "$tmp/logo.svg" -o "$tmp/logo.png"
png_out "$tmp/mascot.png" "$out/kalemba-mascot.png"
png_out "$tmp/logo.png" "$out/logo-kalemba.png"

# GIF keeps only on/off transparency: soft edge pixels are blended onto a navy between the
# page and the card colours, then cut at half opacity, so the edges stay smooth on the app.
MATTE='#081228'
frames=""
for svg in "$tmp"/frame-*.svg; do
  png="${svg%.svg}.png"
  rsvg-convert -w $SIZE -h $SIZE "$svg" -o "$png.raw.png"
  convert "$png.raw.png" \
    \( +clone -background "$MATTE" -flatten \) \
    \( -clone 0 -alpha extract -threshold 50% \) \
    -delete 0 -alpha off -compose CopyOpacity -composite "$png"
  frames="$frames $png"
done
# One shared palette for every frame, so colours do not flicker between frames.
# shellcheck disable=SC2086
convert $frames -append +dither -colors 160 -unique-colors "$tmp/palette.png"
# shellcheck disable=SC2086
convert $frames +dither -remap "$tmp/palette.png" "$tmp/ref-%02d.png"
# shellcheck disable=SC2086
convert -delay 10 -loop 0 $frames +dither -remap "$tmp/palette.png" -layers Optimize "$out/logo-kalemba.gif"

# The optimised GIF must play back exactly the frames that were drawn.
convert "$out/logo-kalemba.gif" -coalesce "$tmp/play-%02d.png"
for ref in "$tmp"/ref-*.png; do
  play="$tmp/play-${ref##*/ref-}"
  convert "$ref" -background '#020817' -flatten "$tmp/a.png"
  convert "$play" -background '#020817' -flatten "$tmp/b.png"
  diff=$(compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1 || true)
  [ "$diff" = 0 ] || { echo "draw.sh: frame ${ref##*/ref-} of the GIF differs from the drawing ($diff pixels)" >&2; exit 1; }
done

ls -l "$out/kalemba-mascot.png" "$out/logo-kalemba.png" "$out/logo-kalemba.gif"
