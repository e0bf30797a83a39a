#!/bin/sh
# Sets everything up, then runs every test suite: host (CTest), the host tests again in an
# AddressSanitizer + UBSan build, the parsers' fuzzers for a short time, front end (Vitest),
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
sanitized_host_tests() {
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null &&
  cmake --build build-asan --target kalemba_host_tests kalemba_download_driver kalemba_download_soak &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(pwd)/tools/lsan.supp \
    ctest --test-dir build-asan --output-on-failure -j2 -E 'hardening|transcription_without_avx|launch_failure'
}
run host ctest --test-dir build --output-on-failure -j2
run host-sanitized sanitized_host_tests
run fuzz sh fuzz/run.sh 10
run front npx vitest run
run browser node tests/browser/run.mjs
run app node tests/app/run.mjs
if [ -n "$failed" ]; then echo "failed suites:$failed"; exit 1; fi
echo "all suites passed"
