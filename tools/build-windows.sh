#!/bin/sh
# Cross-builds the Windows host with MinGW-w64 into build-windows/: the libraries of kalemba.exe,
# the packed front end, kalemba_host_tests.exe and the download soak's programs.
#   tools/build-windows.sh [TARGET...]   (default: all)
# Needs the front end built (tools/setup.sh front) and the npm packages (whisper.cpp's source).
set -eu
cd "$(dirname "$0")/.."
KALEMBA_ROOT=$(pwd)
. tools/build-env.sh
prefixes=$(sh tools/windows/deps.sh | sed -n 's/^prefix //p' | paste -sd';')
# shellcheck disable=SC2086
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release $KALEMBA_CMAKE_LAUNCHER \
  -DCMAKE_TOOLCHAIN_FILE=tools/windows/mingw-w64.cmake -DKALEMBA_MINGW_PREFIXES="$prefixes" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build-windows --target "$@"
else
  cmake --build build-windows
fi
