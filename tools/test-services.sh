#!/usr/bin/env bash
# Runs a command inside the services the tests meet, all private to this run and stopped
# afterwards: a D-Bus session, an X server (Xvfb) managed by openbox, the accessibility bus, a
# StatusNotifier host on the bus and an XEmbed tray on the display, gnome-keyring unlocked with a
# fixture password, and a PulseAudio server whose capture source records what is played into
# its null sink. Usage: tools/test-services.sh COMMAND [ARG...]
set -euo pipefail

if [ -z "${WENDLE_TEST_SESSION:-}" ]; then
  export WENDLE_TEST_SESSION=1
  # The Wayland sessions' compositors join this bus; run as root, they run as a user of their
  # own, which must exist before the bus reads its configuration.
  [ "$(id -u)" -ne 0 ] || "$(dirname "$0")/wayland-session.sh" --make-user
  exec dbus-run-session --config-file="$(cd "$(dirname "$0")" && pwd)/test-bus.conf" -- "$0" "$@"
fi

work=$(mktemp -d /tmp/wendle-test.XXXXXX)
chmod 700 "$work"
pids=()
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Private folders, so nothing of the user's (settings, keyring, models) is read or touched. The
# tests run in Qt's test mode, which puts the config, data and cache folders under
# $HOME/.qttest whatever the XDG variables say: a private home, with the XDG folders at those
# same places, makes a test and the programs it starts (the app itself, the keyring, the
# sound server) see the same files.
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$HOME/.qttest/config"
export XDG_DATA_HOME="$HOME/.qttest/share" XDG_CACHE_HOME="$HOME/.qttest/cache"
mkdir -m 700 "$HOME" "$HOME/.qttest" "$XDG_RUNTIME_DIR"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# X server: Xvfb itself picks a free display (atomic against other runs starting at once) and
# names it on a pipe; the tests start only once it answers.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp +extension XTEST \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
display=""
read -r -t 10 display <&"$displayfd" || true
for _ in $(seq 100); do
  [ -n "$display" ] && kill -0 "$xvfb_pid" 2>/dev/null \
    && xdpyinfo -display ":$display" >/dev/null 2>&1 && break
  sleep 0.05
done
if [ -z "$display" ] || ! xdpyinfo -display ":$display" >/dev/null 2>&1; then
  echo "test-services: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$display"

# Window manager: what the user's desktop does to windows (stacking, focus, where a new window
# goes) is what the x11 tests meet. Openbox is ready once it names itself on the root window.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
  || { echo "test-services: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }

# The accessibility bus launcher is started by D-Bus activation, with the environment the
# session bus had before this script changed it: without this run's runtime folder and display
# it puts its socket in ~/.cache/at-spi/bus, one path for every run on the machine.
dbus-update-activation-environment DISPLAY HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

# Accessibility bus: asking for its address starts it. Qt apps of the tests expose their
# widgets on it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >/dev/null
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Tray: a StatusNotifier watcher and host on the session bus, standing in for a panel (Qt
# programs take the StatusNotifier path only if it is there when they make their first tray
# icon), and an XEmbed tray on the X display for programs without a session bus of their own.
/usr/bin/python3 "$(dirname "$0")/tray-host.py" >"$work/tray-host.log" 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 --expand false \
  --SetPartialStrut false >"$work/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null \
    | grep -q true && break
  sleep 0.05
done
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q true \
  || { echo "test-services: the tray host did not start" >&2; cat "$work/tray-host.log" >&2; exit 1; }

# Keyring: an empty password does not unlock headless, so a fixture password is used.
printf 'wendle-test-keyring' | gnome-keyring-daemon --daemonize --unlock --components=secrets \
  >"$work/keyring.env" 2>"$work/keyring.log"
while IFS= read -r line; do
  case "$line" in *=*) export "${line?}" ;; esac
done <"$work/keyring.env"
# The daemon's id comes from this run's own bus (the owner of the secrets service), never from a
# search of the machine's processes, which could name another run's keyring.
keyring_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
  | awk '{print $2}') || true
[ -n "$keyring_pid" ] && pids+=("$keyring_pid")

# Sound server. Qt hides monitor sources, so the null sink's monitor is remapped into an
# ordinary source; the loopback keeps the idle null sink from running seconds ahead.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
  -L "module-native-protocol-unix" \
  -L "module-null-sink sink_name=wendle_sink rate=16000 channels=1" \
  -L "module-remap-source master=wendle_sink.monitor source_name=wendle_mic" \
  -L "module-always-sink" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "test-services: PulseAudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
pactl set-default-sink wendle_sink
pactl set-default-source wendle_mic
# The loopback feeds the sink from a second, always silent null sink: looping the capture
# source back into its own sink would replay whatever was played, without end.
pactl load-module module-null-sink sink_name=wendle_quiet rate=16000 channels=1 >/dev/null
pactl load-module module-loopback source=wendle_quiet.monitor sink=wendle_sink latency_msec=20 \
  >/dev/null

set +e
"$@"
status=$?
set -e
exit $status
