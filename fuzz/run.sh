#!/bin/sh
# Builds the fuzzing harnesses with clang and runs each one on its seed corpus.
#   fuzz/run.sh [SECONDS] [HARNESS...]   each harness for SECONDS (default 10), all by default
#   fuzz/run.sh --merge [HARNESS...]     folds the inputs found by earlier runs into the seed
#                                        corpora, keeping only those that reach new code
# New inputs go to <build>/found/<harness>, never into the committed corpora (except with
# --merge); a crash or a sanitizer report leaves its input in <build>/crashes/ and makes the
# script fail. The build folder is $KALEMBA_FUZZ_BUILD_DIR, default build-fuzz in the checkout.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${KALEMBA_FUZZ_BUILD_DIR:-$root/build-fuzz}
cc=${KALEMBA_FUZZ_CC:-clang-14}
cxx=${KALEMBA_FUZZ_CXX:-clang++-14}

merge=false
seconds=10
if [ "${1:-}" = "--merge" ]; then
  merge=true
  shift
elif [ $# -gt 0 ] && [ -z "$(printf '%s' "$1" | tr -d 0-9)" ]; then
  seconds=$1
  shift
fi

KALEMBA_ROOT=$root
. "$root/tools/build-env.sh"
generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  CC=$cc CXX=$cxx cmake -S "$here" -B "$build" $generator $KALEMBA_CMAKE_LAUNCHER >/dev/null
else
  cmake -S "$here" -B "$build" >/dev/null  # picks up a harness whose host file has appeared
fi
if ! cmake --build "$build" -j"${KALEMBA_FUZZ_JOBS:-2}" >"$build/build.log" 2>&1; then
  tail -50 "$build/build.log"
  echo "fuzz: the harnesses do not build (log $build/build.log)" >&2
  exit 1
fi

if [ $# -eq 0 ]; then
  set --
  for dir in "$here"/*/; do
    name=$(basename "$dir")
    [ -f "$dir/fuzz_$name.cpp" ] && set -- "$@" "$name"
  done
fi

mkdir -p "$build/crashes" "$build/found"
# One harness: its summary goes to <build>/fuzz_<name>.summary, shown once every harness is done.
# The word "FAILED" in it marks a failure.
run_harness() {
  name=$1
  binary=$build/fuzz_$name
  corpus=$here/$name/corpus
  summary=$build/fuzz_$name.summary
  dict=
  if [ -f "$here/$name/$name.dict" ]; then dict=-dict=$here/$name/$name.dict; fi
  found=$build/found/$name
  mkdir -p "$found"
  log=$build/fuzz_$name.log
  if $merge; then
    echo "fuzz $name: merging $found into $corpus" >"$summary"
    if "$binary" -merge=1 -use_counters=0 $dict "$corpus" "$found" >"$log" 2>&1; then
      grep -E "MERGE-OUTER: [0-9]+ new files" "$log" >>"$summary" || true
    else
      { tail -20 "$log"; echo "fuzz $name: FAILED"; } >>"$summary"
    fi
    return
  fi
  echo "fuzz $name: ${seconds}s" >"$summary"
  if "$binary" $dict -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$name-" "$found" "$corpus" >"$log" 2>&1; then
    grep -E "^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs" "$log" | sed "s/^/  /" >>"$summary"
  else
    { tail -40 "$log"; echo "fuzz $name: FAILED (input in $build/crashes/, log $log)"; } >>"$summary"
  fi
}

names=
for name in "$@"; do
  if [ ! -x "$build/fuzz_$name" ]; then
    if [ -f "$here/$name/fuzz_$name.cpp" ]; then
      echo "fuzz $name: not built (its host source is not in the tree yet), skipped"
      continue
    fi
    echo "fuzz $name: no such harness" >&2
    exit 2
  fi
  names="$names $name"
done

# The harnesses share nothing: KALEMBA_FUZZ_PARALLEL of them (default: one per processor) run at
# once, each for the full time.
parallel=${KALEMBA_FUZZ_PARALLEL:-$(nproc)}
running=0
for name in $names; do
  rm -f "$build/fuzz_$name.summary"
  run_harness "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait; running=0; fi
done
wait

failed=
for name in $names; do
  cat "$build/fuzz_$name.summary"
  if grep -q "^fuzz $name: FAILED" "$build/fuzz_$name.summary"; then failed="$failed $name"; fi
done

if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed" >&2
  exit 1
fi
echo "fuzzing: every harness ran without a crash"
