#!/bin/sh
# Makes the test builds' signing key pair (minisign, no password) in DIR when it is missing:
# DIR/test-only.key signs test update packages and the development server's catalogue,
# DIR/test-only.pub is built into the test executables. Never used for a release: its name says
# so, unlike the maker's key.
set -eu
dir=${1:?usage: test-keys.sh DIR}
mkdir -p "$dir"
# A build tree made before the pair had these names keeps its pair (the test executables
# already built there trust it).
if [ ! -e "$dir/test-only.key" ] && [ -s "$dir/maker.key" ] && [ -s "$dir/maker.pub" ]; then
  mv "$dir/maker.key" "$dir/test-only.key"
  mv "$dir/maker.pub" "$dir/test-only.pub"
fi
if [ ! -s "$dir/test-only.key" ] || [ ! -s "$dir/test-only.pub" ]; then
  rm -f "$dir/test-only.key" "$dir/test-only.pub"
  minisign -G -W -p "$dir/test-only.pub" -s "$dir/test-only.key" >/dev/null
fi
