#!/bin/sh
# Runs a command (a Windows program under wine64) with a microphone that the test controls.
#
#   tools/wine/with-pulse.sh [--no-source] COMMAND [ARGUMENT...]
#
# By default it starts a private PulseAudio sound server (a runtime folder of its own, none of
# the system's configuration) whose default source carries a 440 Hz sine: a null sink that the
# server's own sine generator plays into, and the monitor of that sink as the default source.
# Wine's audio driver (winepulse) then offers it as the default capture endpoint.
#
# With --no-source there is no capture device at all. A running sound server cannot give that:
# winepulse always offers a default capture endpoint while a server answers (the monitor of an
# output counts). So no server is started, PULSE_SERVER names a socket nobody listens on, and
# ALSA (Wine's next driver) gets an empty configuration, which leaves it no device by name.
#
# COMMAND runs with PULSE_SERVER set and KALEMBA_TEST_CAPTURE_SOURCE set to "sine" or "none"
# (the tests of the system's microphone read it); the script exits with the command's status and
# stops the server on every path.
set -eu

kind=sine
if [ "${1:-}" = "--no-source" ]; then
  kind=none
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--no-source] COMMAND [ARGUMENT...]" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kalemba-pulse.XXXXXX")
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
  rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

if [ "$kind" = none ]; then
  : >"$dir/alsa.conf"
  status=0
  PULSE_SERVER="unix:$dir/nobody-listens" ALSA_CONFIG_PATH="$dir/alsa.conf" KALEMBA_TEST_CAPTURE_SOURCE=none \
    "$@" || status=$?
  exit "$status"
fi

for program in pulseaudio pactl; do
  command -v "$program" >/dev/null 2>&1 || { echo "$0: $program is not installed" >&2; exit 1; }
done

# The loopback is a low-latency reader of the monitor: it keeps the null sink rendering in small
# blocks, so that a new recording gets its first frames at once. The sink renders its first
# block (about two seconds) before the loopback is there: the command starts once that is played.
cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=speakers format=float32le rate=48000 channels=2
load-module module-sine sink=speakers frequency=440
load-module module-null-sink sink_name=drain
load-module module-loopback source=speakers.monitor sink=drain latency_msec=20
set-default-source speakers.monitor
EOF

PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir \
  pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=stderr >"$dir/server.log" 2>&1 &
server_pid=$!

address="unix:$dir/native"
tries=0
until pactl -s "$address" info >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -ge 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
    echo "$0: the sound server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done

# The speakers' latency in microseconds, as the server reports it.
speakers_latency() {
  LC_ALL=C pactl -s "$address" list sinks |
    awk '$1 == "Name:" { name = $2 } $1 == "Latency:" && name == "speakers" { print $2 }'
}
tries=0
until [ "$(speakers_latency)" -lt 100000 ] 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -ge 50 ]; then
    echo "$0: warning: the null sink still renders in long blocks; recordings may start late" >&2
    break
  fi
  sleep 0.1
done

status=0
PULSE_SERVER=$address KALEMBA_TEST_CAPTURE_SOURCE=sine "$@" || status=$?
exit "$status"
