#!/bin/sh
# Adds this copy of Kalemba to your application menu (your own account only), from the folder
# it sits in. Run it again after moving the folder; remove-from-menu.sh takes it away.
set -eu
# CDPATH is cleared for this cd: set, it can take a relative folder elsewhere and print it.
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
case $here in
  *[\"\`\$\\%]*|*"
"*) echo "add-to-menu.sh: move Kalemba to a folder whose name has no \" \` \$ \\ % or line break" >&2; exit 1 ;;
esac
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons"
cp -R "$here/icons/hicolor" "$data/icons/"
# The entry starts this copy by its full path, quoted so that spaces stay part of it.
awk -v exe="$here/kalemba" '/^Exec=/ { print "Exec=\"" exe "\""; next } { print }' \
  "$here/be.meltrova.kalemba.desktop" > "$data/applications/be.meltrova.kalemba.desktop"
echo "Kalemba is in your application menu."
