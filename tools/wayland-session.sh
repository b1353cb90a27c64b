#!/usr/bin/env bash
# Runs a command as a client of a private, headless Wayland session with XWayland, as a Wayland
# desktop's user meets it: GNOME's compositor (mutter), a wlroots one (sway) or KDE's (kwin), a
# keyboard on the seat, and XWayland for X clients. The command runs as the caller, inside the
# caller's own services (tools/test-services.sh: session bus, accessibility bus, keyring, sound
# server), with WAYLAND_DISPLAY (an absolute path), DISPLAY (XWayland), WENDLE_WAYLAND_COMPOSITOR
# and, on sway, SWAYSOCK set. On kwin WENDLE_WAYLAND_APPLICATIONS names the folder of desktop
# entries the compositor reads ($XDG_DATA_HOME/applications of the session's user), where an
# entry allows a program its fake-input keyboard. The session is stopped when the command ends.
# mutter joins the caller's session bus, as GNOME's compositor shares one with the user's
# programs: its remote-desktop interface is reached there.
# With --or-skip, a session that cannot start here is said and the command does not run, which
# counts as success (for figures that are only printed where they can be measured).
# Usage: tools/wayland-session.sh [--or-skip] mutter|sway|kwin COMMAND [ARG...]
#        tools/wayland-session.sh --make-user   (run as root: makes the session's user, see below)
set -euo pipefail

or_skip=false
if [ "${1:-}" = --or-skip ]; then
  or_skip=true
  shift
fi

# Run as root (CI is), the session gets a system user of its own, made here on a fresh machine.
session_user=wendle-session
make_user() {
  id -u "$session_user" >/dev/null 2>&1 \
    || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$session_user" \
    || id -u "$session_user" >/dev/null # another run made it meanwhile
}

compositor=${1:-}
case "$compositor" in
  mutter | sway | kwin) shift ;;
  --make-user) make_user; exit 0 ;;
  *) echo "usage: $0 [--or-skip] mutter|sway|kwin COMMAND [ARG...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "usage: $0 [--or-skip] mutter|sway|kwin COMMAND [ARG...]" >&2; exit 2; }

# Listing a test program's cases needs no session.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

# Says why the session cannot start, with the lines that tell it, and ends: a failure, or with
# --or-skip a success without the command.
cannot_start() {
  echo "wayland-session: the $compositor session cannot start here: $1" >&2
  shift
  [ $# -eq 0 ] || cat "$@" >&2 2>/dev/null || true
  if $or_skip; then
    echo "wayland-session: the $compositor session cannot start here, so nothing ran"
    exit 0
  fi
  exit 1
}

case "$compositor" in
  mutter) program=mutter ;;
  sway) program=sway ;;
  kwin) program=kwin_wayland ;;
esac
command -v "$program" >/dev/null || cannot_start "$program is not installed"

# The compositor runs as an ordinary user: sway refuses root. The caller's clients (root) still
# reach its sockets, and its bus lets that user in (tools/test-bus.conf). KWin runs as the
# caller, as on a desktop where it and its clients are one user: it matches a client to its
# desktop entry by the program in /proc/PID/exe, which another user may not read.
if [ "$(id -u)" -eq 0 ] && [ "$compositor" != kwin ]; then
  user=$session_user
  make_user
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
else
  user=$(id -un)
  as_user=()
fi

# XWayland's socket folder must be world-writable and sticky: mutter makes a missing one 1755
# and then refuses to use it.
if [ ! -d /tmp/.X11-unix ] || [ "$(stat -c %a /tmp/.X11-unix)" != 1777 ]; then
  mkdir -p /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix 2>/dev/null || cannot_start "/tmp/.X11-unix must have mode 1777"
fi

work=$(mktemp -d /tmp/wendle-wayland.XXXXXX)
chmod 755 "$work"
session_pid=""
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  # The whole session is one process group: the bus, the compositor, XWayland, the keyboard.
  if [ -n "$session_pid" ]; then
    kill -TERM -- "-$session_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

runtime="$work/runtime"
mkdir -m 700 "$runtime"
[ "$(id -u)" -eq 0 ] && chown "$user:" "$runtime"
# What the session's user runs is copied out of the checkout, which that user may not read.
cp "$(dirname "$0")/wayland-keyboard.py" "$work/"
# KWin's seat has a keyboard of its own; the others get ours.
keyboard="/usr/bin/python3 $work/wayland-keyboard.py"
[ "$compositor" = kwin ] && keyboard="echo ready"
# Started by the compositor once it is up, with its DISPLAY and WAYLAND_DISPLAY: adds the
# keyboard while it lets the caller's X clients in (sway's XWayland has no cookie file; this
# also starts it), then names the session's addresses.
cat >"$work/session-started" <<EOF
#!/bin/sh
$keyboard >"$runtime/keyboard.out" 2>"$runtime/keyboard.log" &
xhost +si:localuser:$(id -un) >"$runtime/xhost.log" 2>&1 || exit 1
for _ in \$(seq 200); do grep -qs ready "$runtime/keyboard.out" && break; sleep 0.05; done
grep -qs ready "$runtime/keyboard.out" || exit 1
{
  echo "WAYLAND_DISPLAY=$runtime/\$WAYLAND_DISPLAY"
  echo "DISPLAY=\$DISPLAY"
  echo "XAUTHORITY=\${XAUTHORITY:-}"
  echo "SWAYSOCK=\${SWAYSOCK:-}"
} >"$runtime/session.env.part"
mv "$runtime/session.env.part" "$runtime/session.env"
wait
EOF
chmod 755 "$work/session-started"

environment=(env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8)
case "$compositor" in
  mutter)
    # One mutter per bus: its names are the session's. Sessions on the same bus take turns (the
    # lock is released when this script ends).
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || cannot_start "mutter needs the caller's session bus"
    exec {bus_lock}>>"${XDG_RUNTIME_DIR:-/tmp}/wendle-mutter-session.lock"
    flock "$bus_lock"
    environment+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
    # XWayland starts with the compositor.
    command=(mutter --headless --virtual-monitor 1280x800 --wayland
      --wayland-display wendle-wayland -- "$work/session-started")
    ;;
  sway)
    printf '%s\n' 'xwayland enable' 'output HEADLESS-1 resolution 1280x800' \
      "exec $work/session-started" >"$work/sway.conf"
    environment+=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)
    # A bus of its own: sway needs none of the caller's.
    command=(dbus-run-session -- sway --config "$work/sway.conf")
    ;;
  kwin)
    # Debian's kwin_wayland carries a file capability (cap_sys_resource) that a container
    # cannot grant, so exec refuses it; a copy has none, and keeps the name because KWin finds
    # its own plugins and settings by it. Each argument after the options is started as its
    # own command once XWayland is up. The compositor reads desktop entries from its user's
    # data folder, a folder of ours that the caller may write. It composites in software
    # (QPainter): without a GPU, OpenGL through llvmpipe costs more and the windows start slower.
    mkdir -m 755 "$work/bin" "$work/data" "$work/data/applications"
    cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"
    environment+=(XDG_CURRENT_DESKTOP=KDE XDG_DATA_HOME="$work/data" KWIN_COMPOSE=Q)
    command=(dbus-run-session -- "$work/bin/kwin_wayland" --virtual --xwayland --width 1280 --height 800
      --socket wendle-wayland --no-lockscreen "$work/session-started")
    ;;
esac
setsid "${as_user[@]}" "${environment[@]}" "${command[@]}" \
  >"$work/compositor.log" 2>&1 </dev/null &
session_pid=$!

for _ in $(seq 300); do
  [ -f "$runtime/session.env" ] && break
  kill -0 "$session_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -f "$runtime/session.env" ]; then
  cannot_start "it did not start" "$work/compositor.log" "$runtime/keyboard.log" "$runtime/xhost.log"
fi
while IFS= read -r line; do export "${line?}"; done <"$runtime/session.env"
[ -n "$XAUTHORITY" ] || unset XAUTHORITY
[ -n "$SWAYSOCK" ] || unset SWAYSOCK
export WENDLE_WAYLAND_COMPOSITOR="$compositor" XDG_SESSION_TYPE=wayland
[ "$compositor" = kwin ] && export WENDLE_WAYLAND_APPLICATIONS="$work/data/applications"

set +e
"$@"
status=$?
set -e
exit $status
