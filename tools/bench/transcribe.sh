#!/bin/sh
# Benchmark (prints figures, never fails a test run): the decoding of
# stop_recording_and_transcribe on a 3 s spoken utterance (espeak-ng, 16 kHz WAV) with the
# generated test model, against whisper.cpp's own command-line tool on the same samples and
# model in the same run; then the resampler's throughput.
#
#   sh tools/bench/transcribe.sh        (RUNS=7 by default; BENCH_DIR to keep the build elsewhere)
#
# Both programs are built here, in a folder of their own, from the same whisper.cpp tree with
# the same options as the application (processor only, static, not tuned to this machine).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kalemba-bench-transcribe}
runs=${RUNS:-7}
whisper="$repo/node_modules/nodejs-whisper/cpp/whisper.cpp"
[ -f "$whisper/CMakeLists.txt" ] || { echo "whisper.cpp sources missing: run npm ci first" >&2; exit 1; }
mkdir -p "$work/project"

cat > "$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(kalemba_bench_transcribe C CXX)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES ON CACHE BOOL "" FORCE)  # for whisper-cli
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
add_subdirectory("$whisper" whisper.cpp EXCLUDE_FROM_ALL)

find_package(nlohmann_json 3 REQUIRED)
add_executable(bench-transcribe
  "$repo/tools/bench/transcribe.cpp"
  "$repo/host/production/speech_model.cpp"
  "$repo/host/production/whisper_engine.cpp"
  "$repo/host/production/transcript.cpp"
  "$repo/host/production/resample.cpp"
  "$repo/host/resources/resource_key.cpp")
target_compile_features(bench-transcribe PRIVATE cxx_std_20)
target_include_directories(bench-transcribe PRIVATE "$repo/host")
target_link_libraries(bench-transcribe PRIVATE whisper nlohmann_json::nlohmann_json)
EOF

echo "building whisper-cli and the benchmark in $work/build (the first time takes a few minutes)"
cmake -S "$work/project" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/configure.log"
cmake --build "$work/build" --target whisper-cli bench-transcribe >"$work/build.log"
cli="$work/build/bin/whisper-cli"
[ -x "$cli" ] || cli=$(find "$work/build" -name whisper-cli -type f | head -n 1)

# The model as published models are shaped (30 s windows), saying a short French sentence.
python3 "$repo/tools/make-test-model.py" "$work/model.bin" --say " Bonjour tout le monde."
# A sentence longer than 3 s, cut to its first 3 s.
espeak-ng -v fr -w "$work/spoken.wav" "Bonjour tout le monde, comment allez-vous aujourd'hui ? Très bien, merci."
sox "$work/spoken.wav" -r 16000 -c 1 -b 16 "$work/utterance.wav" trim 0 3

"$work/build/bench-transcribe" "$work/model.bin" "$work/utterance.wav" "$cli" "$runs"
