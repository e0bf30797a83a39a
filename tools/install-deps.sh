#!/bin/sh
# Installs everything Kalemba needs on a fresh Debian 12 machine (run as root).
# Idempotent: a machine that already has the packages skips apt entirely.
set -eu
PACKAGES="build-essential cmake pkg-config ninja-build ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libsodium-dev
  libbrotli-dev brotli librtaudio-dev libnotify-dev libgtest-dev googletest
  xvfb xauth x11-utils imagemagick dbus-x11 fonts-dejavu-core fonts-noto-color-emoji
  chromium nginx pulseaudio pulseaudio-utils espeak-ng sox libsox-fmt-mp3 lame minisign
  librsvg2-bin python3 nodejs npm ca-certificates curl bubblewrap xdg-dbus-proxy
  libpulse-dev qemu-user devscripts clang libclang-rt-14-dev llvm fakeroot
  dpkg-dev lintian appstream desktop-file-utils
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  autoconf automake libtool wine wine64 openssl nsis"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# A newer Node.js than Debian's may already be on the machine; keep it.
if command -v node >/dev/null 2>&1; then
  missing=$(echo "$missing" | tr ' ' '\n' | grep -vx -e nodejs -e npm | tr '\n' ' ')
fi
if [ -n "$(echo "$missing" | tr -d ' ')" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
