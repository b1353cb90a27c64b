#!/usr/bin/env bash
# A compositor that is not installed: the session script says so and fails, or with --or-skip
# says so and succeeds, and the command never runs either way.
# Usage: wayland-session-test.sh PATH/TO/wayland-session.sh
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

failed=0
for compositor in gnome mutter sway kwin; do
  for option in "" --or-skip; do
    status=0
    # No compositor on an empty PATH; the command would leave a mark.
    PATH="$work/empty" /bin/bash "$script" ${option:+"$option"} "$compositor" /bin/touch "$work/ran" \
      >"$work/out" 2>&1 || status=$?
    expected=1
    [ -n "$option" ] && expected=0
    if [ "$status" != "$expected" ] || [ -e "$work/ran" ] \
      || ! grep -q "the $compositor session cannot start here" "$work/out"; then
      echo "$compositor ${option:-(no option)}: exit $status, expected $expected; it said:"
      cat "$work/out"
      failed=1
    fi
  done
done
exit $failed
