#!/usr/bin/env bash
# Runs a command as a client of a private, headless Wayland session with XWayland, as a Wayland
# desktop's user meets it: GNOME Shell (gnome), GNOME's compositor alone (mutter), a wlroots one
# (sway) or KDE's (kwin), a keyboard on the seat, and XWayland for X clients. The command runs
# as the caller, inside the caller's own services (tools/test-services.sh: session bus,
# accessibility bus, keyring, sound server), with WAYLAND_DISPLAY (an absolute path), DISPLAY
# (XWayland), WENDLE_WAYLAND_COMPOSITOR, WENDLE_WAYLAND_COMPOSITOR_LOG (the compositor's output)
# and, on sway, SWAYSOCK set. On kwin
# WENDLE_WAYLAND_APPLICATIONS names the folder of desktop entries the compositor reads
# ($XDG_DATA_HOME/applications of the session's user), where an entry allows a program its
# fake-input keyboard. WENDLE_WAYLAND_SET_LAYOUTS names a command that gives the session's
# keyboards the layouts given, the first one active, as the desktop's own settings do
# (`$WENDLE_WAYLAND_SET_LAYOUTS ru,us`; mutter alone has none and fails). The session is stopped
# when the command ends.
# mutter and GNOME Shell join the caller's session bus, as GNOME's compositor shares one with the
# user's programs: its remote-desktop interface is reached there. GNOME Shell runs with an
# extension of the tests' own (tools/gnome-shell-extension), which the tests drive on that bus
# (org.wendle.TestShell: the remote-access handles, a lock's inhibit, the input sources).
# With --or-skip, a session that cannot start here is said and the command does not run, which
# counts as success (for figures that are only printed where they can be measured).
# Usage: tools/wayland-session.sh [--or-skip] gnome|mutter|sway|kwin COMMAND [ARG...]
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
  gnome | mutter | sway | kwin) shift ;;
  --make-user) make_user; exit 0 ;;
  *) echo "usage: $0 [--or-skip] gnome|mutter|sway|kwin COMMAND [ARG...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "usage: $0 [--or-skip] gnome|mutter|sway|kwin COMMAND [ARG...]" >&2; exit 2; }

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
  gnome) program=gnome-shell ;;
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
runtime="$work/runtime"
session_pid=""
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  # The session is the compositor's process group (its bus, XWayland, what it starts), and the
  # group of the script it starts once up (the keyboard), which sway's exec puts in a session of
  # its own. Each is awaited until it has ended, so that none outlives the command: a compositor
  # that is still going after 10 s is killed.
  local groups=() group running _
  [ -z "$session_pid" ] || groups+=("$session_pid")
  read -r group 2>/dev/null <"$runtime/started.group" && groups+=("$group")
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  for _ in $(seq 200); do
    running=false
    for group in "${groups[@]}"; do kill -0 -- "-$group" 2>/dev/null && running=true; done
    $running || break
    sleep 0.05
  done
  for group in "${groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$runtime"
[ "$(id -u)" -eq 0 ] && chown "$user:" "$runtime"
# What the session's user runs is copied out of the checkout, which that user may not read.
cp "$(dirname "$0")/wayland-keyboard.py" "$work/"
# KWin's seat has a keyboard of its own, GNOME Shell's one from the tests' extension; the others
# get ours.
keyboard="/usr/bin/python3 $work/wayland-keyboard.py"
case "$compositor" in kwin | gnome) keyboard="echo ready" ;; esac
# Started by the compositor (GNOME Shell: the tests' extension) once it is up, with its DISPLAY
# and WAYLAND_DISPLAY: adds the keyboard while it lets the caller's X clients in (sway's XWayland
# has no cookie file; this also starts it), then names the session's addresses, KWin's own bus
# among them.
cat >"$work/session-started" <<EOF
#!/bin/sh
ps -o pgid= -p \$\$ >"$runtime/started.group"
$keyboard >"$runtime/keyboard.out" 2>"$runtime/keyboard.log" &
xhost +si:localuser:$(id -un) >"$runtime/xhost.log" 2>&1 || exit 1
for _ in \$(seq 200); do grep -qs ready "$runtime/keyboard.out" && break; sleep 0.05; done
grep -qs ready "$runtime/keyboard.out" || exit 1
{
  echo "WAYLAND_DISPLAY=$runtime/\$WAYLAND_DISPLAY"
  echo "DISPLAY=\$DISPLAY"
  echo "XAUTHORITY=\${XAUTHORITY:-}"
  echo "SWAYSOCK=\${SWAYSOCK:-}"
  echo "COMPOSITOR_BUS=\${DBUS_SESSION_BUS_ADDRESS:-}"
} >"$runtime/session.env.part"
mv "$runtime/session.env.part" "$runtime/session.env"
wait
EOF
chmod 755 "$work/session-started"

environment=(env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8)
case "$compositor" in
  gnome | mutter)
    # One mutter per bus: its names are the session's. Sessions on the same bus take turns (the
    # lock is released when this script ends).
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || cannot_start "$program needs the caller's session bus"
    exec {bus_lock}>>"${XDG_RUNTIME_DIR:-/tmp}/wendle-mutter-session.lock"
    flock "$bus_lock"
    environment+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
    ;;
esac
case "$compositor" in
  gnome)
    # GNOME Shell asks logind at start and ends without a system bus: a bus of the session's own
    # serves, in the session's process group (nothing needs to answer on it). Its settings are a
    # file of the session's own, which turns on the tests' extension and turns off the
    # animations, which would only slow the tests down.
    cat >"$work/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=$runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    extension="$runtime/.local/share/gnome-shell/extensions/test-session@wendle"
    settings="$runtime/.config/glib-2.0/settings"
    mkdir -p "$extension" "$settings"
    cp "$(dirname "$0")"/gnome-shell-extension/* "$extension/"
    printf '%s\n' '[org/gnome/shell]' "enabled-extensions=['test-session@wendle']" \
      '[org/gnome/desktop/interface]' 'enable-animations=false' >"$settings/keyfile"
    [ "$(id -u)" -eq 0 ] && chown -R "$user:" "$runtime/.local" "$runtime/.config"
    cat >"$work/gnome-session" <<EOF
#!/bin/sh
dbus-daemon --config-file=$work/system-bus.conf --nofork --print-address=3 3>"$runtime/system-bus" &
for _ in \$(seq 100); do [ -s "$runtime/system-bus" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS=\$(head -n 1 "$runtime/system-bus") exec gnome-shell --headless \\
  --wayland --virtual-monitor 1280x800 --wayland-display wendle-wayland
EOF
    chmod 755 "$work/gnome-session"
    environment+=(GSETTINGS_BACKEND=keyfile WENDLE_SESSION_STARTED="$work/session-started")
    command=("$work/gnome-session")
    ;;
  mutter)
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

# GNOME Shell takes a few seconds to start, more on a loaded machine.
for _ in $(seq 1200); do
  [ -f "$runtime/session.env" ] && break
  kill -0 "$session_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -f "$runtime/session.env" ]; then
  cannot_start "it did not start" "$work/compositor.log" "$runtime/keyboard.log" "$runtime/xhost.log"
fi
compositor_bus=""
while IFS= read -r line; do
  case "$line" in
    COMPOSITOR_BUS=*) compositor_bus=${line#*=} ;;
    *) export "${line?}" ;;
  esac
done <"$runtime/session.env"
[ -n "$XAUTHORITY" ] || unset XAUTHORITY
[ -n "$SWAYSOCK" ] || unset SWAYSOCK
export WENDLE_WAYLAND_COMPOSITOR="$compositor" XDG_SESSION_TYPE=wayland
# What the compositor writes (its warnings about our windows among them).
export WENDLE_WAYLAND_COMPOSITOR_LOG="$work/compositor.log"
[ "$compositor" = kwin ] && export WENDLE_WAYLAND_APPLICATIONS="$work/data/applications"

# The keyboard layouts, each desktop its own way: GNOME Shell from its input sources (the
# settings that its Settings app writes), sway from its input configuration (quoted: a comma
# would end sway's command), KWin from its keyboard configuration, which it reads again when
# told on its bus. Usage: set-layouts ru,us
case "$compositor" in
  gnome)
    cat >"$work/set-layouts" <<'EOF'
#!/bin/sh
set -eu
shell() { gdbus call --session -d org.wendle.TestShell -o /org/wendle/TestShell -m "$@"; }
sources=$(echo "$1" | sed "s/[^,][^,]*/('xkb', '&')/g; s/^/[/; s/$/]/")
shell org.wendle.TestShell.SetInputSources "$sources" >/dev/null
for _ in $(seq 200); do
  shell org.wendle.TestShell.CurrentInputSource | grep -q "'${1%%,*}'" && exit 0
  sleep 0.05
done
exit 1
EOF
    ;;
  sway)
    cat >"$work/set-layouts" <<'EOF'
#!/bin/sh
exec swaymsg "input type:keyboard xkb_layout \"$1\"" >/dev/null
EOF
    ;;
  kwin)
    cat >"$work/set-layouts" <<EOF
#!/bin/sh
set -eu
mkdir -p "$runtime/.config"
printf '[Layout]\nLayoutList=%s\nUse=true\n' "\$1" >"$runtime/.config/kxkbrc"
exec dbus-send --bus="$compositor_bus" --type=signal /Layouts org.kde.keyboard.reloadConfig
EOF
    ;;
  mutter)
    printf '%s\n' '#!/bin/sh' 'echo "mutter alone has no keyboard layouts of its own" >&2' 'exit 2' \
      >"$work/set-layouts"
    ;;
esac
chmod 755 "$work/set-layouts"
export WENDLE_WAYLAND_SET_LAYOUTS="$work/set-layouts"

set +e
"$@"
status=$?
set -e
exit $status
