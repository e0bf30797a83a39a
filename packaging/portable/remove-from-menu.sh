#!/bin/sh
# Takes this copy of Kalemba out of your application menu. Your progress is kept.
set -eu
data=${XDG_DATA_HOME:-$HOME/.local/share}
rm -f "$data/applications/be.meltrova.kalemba.desktop"
find "$data/icons/hicolor" -name 'be.meltrova.kalemba.*' -delete 2>/dev/null || true
echo "Kalemba is no longer in your application menu."
