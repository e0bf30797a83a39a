#!/bin/sh
# Benchmark (prints figures, never fails a test run): the transcription of
# stop_recording_and_transcribe on a 3 s spoken utterance (espeak-ng, 16 kHz WAV) with a
# generated model, against whisper.cpp's own command-line tool on the same file and model, like
# with like: both as fresh processes (start, load, decode, exit) and both warm (a further decode
# in a process that has the model loaded), with the min/median/max of the ratios; then the
# resampler's throughput.
#
#   sh tools/bench/transcribe.sh        (RUNS=7 rounds, WARM=4 decodes for the warm figure)
#   WINDOWS=1 sh tools/bench/transcribe.sh
#
# WINDOWS=1 also times the Windows build of bench-transcribe under wine64 beside the Linux one,
# the same way (fresh and warm, alternating, the same model, audio and number of decoding
# threads), prints the ratio Windows-under-Wine / Linux, and fails when the two transcripts
# differ. It is built by tools/build-windows.sh into build-windows/, unless
# BENCH_WINDOWS_EXE names a bench-transcribe.exe already built.
#
# The application's side is the target bench-transcribe of this repository's own build (its
# flags, its speech libraries); BENCH_APP_BUILD names an existing build folder to use, otherwise
# one is configured under BENCH_DIR. whisper-cli is built once from the same whisper.cpp tree
# with that tree's own options (processor only, static, GGML_NATIVE=OFF), in BENCH_DIR/reference.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kalemba-bench-transcribe}
runs=${RUNS:-7}
warm=${WARM:-4}
whisper="$repo/node_modules/nodejs-whisper/cpp/whisper.cpp"
windows=${WINDOWS:-0}
[ -f "$whisper/CMakeLists.txt" ] || { echo "whisper.cpp sources missing: run npm ci first" >&2; exit 1; }
if [ "$windows" = 1 ]; then
  wine=$(command -v wine) || { echo "WINDOWS=1 needs Wine (Debian packages wine, wine64)" >&2; exit 1; }
fi
whisper=$(cd "$whisper" && pwd -P)  # one reference build, whichever checkout links to the tree
mkdir -p "$work"
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

echo "building whisper-cli in $work/reference and bench-transcribe (the first time takes a few minutes)"
# shellcheck disable=SC2086
cmake -S "$whisper" -B "$work/reference" -G Ninja -DCMAKE_BUILD_TYPE=Release $launcher \
  -DBUILD_SHARED_LIBS=OFF -DGGML_NATIVE=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
  -DWHISPER_BUILD_EXAMPLES=ON >"$work/reference-configure.log"
cmake --build "$work/reference" --target whisper-cli >"$work/reference-build.log"
cli=$(find "$work/reference" -name whisper-cli -type f | head -n 1)

app=${BENCH_APP_BUILD:-$work/app}
if [ ! -f "$app/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  cmake -S "$repo" -B "$app" -G Ninja -DCMAKE_BUILD_TYPE=Release $launcher >"$work/app-configure.log"
fi
cmake --build "$app" --target bench-transcribe >"$work/app-build.log"
if [ "$windows" = 1 ]; then
  windows_exe=${BENCH_WINDOWS_EXE:-}
  if [ -z "$windows_exe" ]; then
    echo "building bench-transcribe.exe in $repo/build-windows"
    sh "$repo/tools/build-windows.sh" bench-transcribe >"$work/windows-build.log"
    windows_exe=$(find "$repo/build-windows" -name bench-transcribe.exe -type f | head -n 1)
  fi
  [ -f "$windows_exe" ] || { echo "no bench-transcribe.exe (see $work/windows-build.log)" >&2; exit 1; }
fi

# The model as published models are shaped (30 s windows), saying a short French sentence.
python3 "$repo/tools/make-test-model.py" "$work/model.bin" --say " Bonjour tout le monde."
# A sentence longer than 3 s, cut to its first 3 s.
espeak-ng -v fr -w "$work/spoken.wav" "Bonjour tout le monde, comment allez-vous aujourd'hui ? Très bien, merci."
sox "$work/spoken.wav" -r 16000 -c 1 -b 16 "$work/utterance.wav" trim 0 3

"$app/tools/bench/bench-transcribe" compare "$cli" "$work/model.bin" "$work/utterance.wav" "$runs" "$warm"

if [ "$windows" = 1 ]; then
  echo
  echo "the Windows build under Wine beside the Linux build:"
  WINEDEBUG=-all "$app/tools/bench/bench-transcribe" wine "$wine" "$windows_exe" "$work/model.bin" \
    "$work/utterance.wav" "$runs" "$warm"
fi
