#!/bin/sh
# Sets everything up, then runs every test suite: host (CTest), front end (Vitest),
# browser (Playwright + Chromium) and the real application (WebKitWebDriver under Xvfb).
set -u
cd "$(dirname "$0")/.."
sh tools/setup.sh || { echo "setup failed"; exit 1; }
failed=""
run() {
  name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed="$failed $name"; fi
}
run host ctest --test-dir build --output-on-failure -j2
run front npx vitest run
run browser node tests/browser/run.mjs
run app node tests/app/run.mjs
if [ -n "$failed" ]; then echo "failed suites:$failed"; exit 1; fi
echo "all suites passed"
