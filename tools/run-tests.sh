#!/bin/sh
# Sets everything up, then runs every test suite: host (CTest), the host tests again in an
# AddressSanitizer + UBSan build, the parsers' fuzzers for a short time, front end (Vitest),
# browser (Playwright + Chromium) and the real application (WebKitWebDriver under Xvfb).
# The stages run on both processors (tools/run-tests.mjs); the last lines are a table of the
# stages with their times. Stage logs stay in build-logs/.
set -u
cd "$(dirname "$0")/.."
start=$(date +%s%3N)
if sh tools/setup.sh deps; then ok=true; else ok=false; fi
ms=$(( $(date +%s%3N) - start ))
$ok || { echo "setup failed: the machine's packages did not install"; exit 1; }
KALEMBA_PACKAGES_MS=$ms exec node tools/run-tests.mjs "$@"
