#!/bin/sh
# Runs the Windows build's host tests under Wine (after tools/build-windows.sh), without a
# display, in a Wine prefix of its own:
#   1. kalemba_host_tests.exe, every test, as a user whose name is not ASCII, with a private
#      PulseAudio whose default source plays a sine (the WASAPI capture tests); then the
#      microphone tests once more with no capture device at all ("no_mic");
#   2. the short download soak (20 downloads through faults, each in its own process);
#   3. the installer (install, upgrade, an upgrade over a running program, uninstall) and the
#      update end to end (an installed 1.0.0 updates itself to 1.0.1 through its signed
#      installer), in Wine prefixes of their own, with a virtual display for the installer's window.
# It ends with the count of tests run under Wine and the list of the Linux build's tests that do
# not run there, with the reason each file states in its opening comment.
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
out=$root/build-windows
export WINEPREFIX="${KALEMBA_WINEPREFIX:-$out/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# The Windows user is "Zoë李": every test's folders (temporary folders, the roaming application
# data) then sit below C:\users\Zoë李, so that each download, record, journal and model load
# of the run goes through a path that is not ASCII.
export USER="Zoë李"
command -v wine >/dev/null || { echo "windows tests: wine is not installed (Debian packages wine, wine64)" >&2; exit 1; }
if [ ! -d "$WINEPREFIX/drive_c/users/$USER" ]; then
  rm -rf "$WINEPREFIX"
  echo "creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
status=0
results=$out/test-results
rm -rf "$results" && mkdir -p "$results"

# The tiny speech models of the transcription tests: a Windows program under Wine cannot start
# the Python generator and wait for it, so they are made here (test_models_windows_test.cpp).
export KALEMBA_TEST_MODELS="$out/test-models"
mkdir -p "$KALEMBA_TEST_MODELS"
for phrase in " Bonjour." " Au revoir." " Un. Deux." ""; do
  file=$KALEMBA_TEST_MODELS/says$(printf '%s' "$phrase" | od -An -tx1 | tr -d ' \n').bin
  [ -s "$file" ] || python3 tools/make-test-model.py "$file" --say "$phrase" --audio-ctx 150 >/dev/null
done

# In the build folder, as CTest runs the Linux tests: the compiler cache keeps source paths
# relative to it, and the tests find their data files (a shared table of cases) by those paths.
cd "$out"
echo "== host tests under Wine (with a capture source)"
sh "$root/tools/wine/with-pulse.sh" wine "$out/kalemba_host_tests.exe" --gtest_output="xml:$(winepath -w "$results/with-source.xml")" \
  || status=1
echo "== microphone tests under Wine (no capture device)"
sh "$root/tools/wine/with-pulse.sh" --no-source wine "$out/kalemba_host_tests.exe" --gtest_filter='WindowsMicrophone.*' \
  --gtest_output="xml:$(winepath -w "$results/no-source.xml")" || status=1

echo "== download soak under Wine"
wine kalemba_download_soak.exe --runs 20 --seed 7 --driver kalemba_download_driver.exe || status=1
wineserver -k 2>/dev/null || true

# The installers package the test builds of two versions (the loopback server and test key).
exes=$out/installer-exes
mkdir -p "$exes"
cp kalemba-test.exe "$exes/kalemba-1.0.0.exe"
cp kalemba-test-1.0.1.exe "$exes/kalemba-1.0.1.exe"
echo "== installer and update under Wine"
(cd "$root" && KALEMBA_WINDOWS_BUILD="$out" KALEMBA_INSTALLER_EXES="$exes" \
  node --test --test-concurrency=1 tests/windows/installer.test.mjs tests/windows/update.test.mjs) || status=1

# The count, and what runs on Linux only.
node "$root/tools/windows/test-report.mjs" "$results" "$root/build/kalemba_host_tests" || status=1
exit $status
