#!/bin/sh
# Sets everything up, then starts Kalemba. Without a display it starts a virtual one (:99).
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: starting Xvfb on :99 (take screenshots with: DISPLAY=:99 import -window root shot.png)"
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
exec ./build/kalemba
