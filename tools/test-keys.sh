#!/bin/sh
# Makes the test builds' signing key pair (minisign, no password) in DIR when it is missing:
# DIR/maker.key signs test update packages and the development server's catalogue,
# DIR/maker.pub is built into the test executables. Never used for a release.
set -eu
dir=${1:?usage: test-keys.sh DIR}
mkdir -p "$dir"
if [ ! -s "$dir/maker.key" ] || [ ! -s "$dir/maker.pub" ]; then
  rm -f "$dir/maker.key" "$dir/maker.pub"
  minisign -G -W -p "$dir/maker.pub" -s "$dir/maker.key" >/dev/null
fi
