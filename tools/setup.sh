#!/bin/sh
# Everything the two README commands need, on a fresh Debian 12 machine (as root):
# Debian packages, npm packages from the lock file, the front end, the host.
#   tools/setup.sh [STEP...]   steps: deps npm front host (all of them, in this order, by default)
set -eu
cd "$(dirname "$0")/.."
KALEMBA_ROOT=$(pwd)
. tools/build-env.sh
[ $# -gt 0 ] || set -- deps npm front host

front_build() {  # [VERSION OUT_DIR]: one front end (run in a subshell), its log shown whole
  if [ $# -eq 2 ]; then export KALEMBA_APP_VERSION=$1 KALEMBA_OUT_DIR=$2; fi
  log=$(mktemp)
  # Vite refuses a second build of the same project at once; these write to folders of their own.
  if npx vite build --logLevel warn --bypass-lock >"$log" 2>&1; then
    status=0
  else
    status=$?
  fi
  cat "$log"; rm -f "$log"
  return $status
}

for step in "$@"; do
  case $step in
    deps) sh tools/install-deps.sh ;;
    npm)
      # The lock file's packages, from the machine's npm cache when it has them.
      if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        npm ci --prefer-offline --no-audit --no-fund --loglevel=error
      fi ;;
    front)
      # The shipped front end, and two more used only by tests: a later release (features
      # 1.0.0 does not offer) and the next version (the update from 1.0.0 to 1.0.1). The three
      # builds share nothing and run side by side.
      front_build & a=$!
      front_build 1.11.0 dist-1.11.0 & b=$!
      front_build 1.0.1 dist-1.0.1 & c=$!
      failed=0
      for pid in $a $b $c; do wait "$pid" || failed=1; done
      [ $failed -eq 0 ] ;;
    host)
      # shellcheck disable=SC2086
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release $KALEMBA_CMAKE_LAUNCHER >/dev/null
      cmake --build build ;;
    *) echo "setup: unknown step $step (deps, npm, front, host)" >&2; exit 2 ;;
  esac
done
