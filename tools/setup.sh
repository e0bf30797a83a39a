#!/bin/sh
# Everything the two README commands need, on a fresh Debian 12 machine (as root):
# Debian packages, npm packages from the lock file, the front end, the host.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npx vite build --logLevel warn
# The same front end for a later release, used only by tests of features 1.0.0 does not offer.
KALEMBA_APP_VERSION=1.11.0 KALEMBA_OUT_DIR=dist-1.11.0 npx vite build --logLevel warn
# And the next version, for the tests of an update from 1.0.0 to 1.0.1.
KALEMBA_APP_VERSION=1.0.1 KALEMBA_OUT_DIR=dist-1.0.1 npx vite build --logLevel warn
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
