#!/usr/bin/env bash
# Nothing of a Wayland session outlives the session script: once it returns, the compositor,
# its bus, XWayland and the keyboard have ended, also what the compositor started in a session
# of its own. The script runs under the reaping launcher, which adopts whatever of the session
# loses its parent, so what is still running then is a child of the launcher. A session that
# cannot start here is skipped. Usage: wayland-session-end-test.sh PATH/TO/wayland-session.sh
# PATH/TO/reaping_launcher
set -euo pipefail

script=$(realpath "$1")
launcher=$(realpath "$2")

# Every session the script offers, as its usage line names them.
read -r -a compositors < <(sed -n 's/^# Usage: .*\[--or-skip\] \([a-z|]*\) COMMAND.*/\1/p' "$script" | tr '|' ' ')
[ ${#compositors[@]} -gt 0 ] || { echo "no session named in the usage line of $script"; exit 1; }

failed=0
for compositor in "${compositors[@]}"; do
  # shellcheck disable=SC2016 # expanded by the inner shell
  left=$("$launcher" bash -c '
    "$0" --or-skip "$1" true >/dev/null 2>&1 || echo "the session script failed"
    ps -o pid=,args= --ppid "$PPID" | awk -v self=$$ "\$1 != self"' "$script" "$compositor" 2>/dev/null) \
    || true
  if [ -n "$left" ]; then
    echo "$compositor: still running once the session script had returned:"
    echo "$left"
    failed=1
  fi
done
exit $failed
