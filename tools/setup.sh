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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
