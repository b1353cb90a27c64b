#!/usr/bin/env bash
# The reaping launcher ends what a program leaves running, names it and fails, also where the
# program's own parent is gone (a daemon that forked into the background); it leaves alone what
# ends by itself, keeps the program's own end, and what it adopted goes with it when ctest kills
# it at a test's time limit. Usage: reaping-launcher-test.sh PATH/TO/reaping_launcher
set -euo pipefail

launcher=$(realpath "$1")
work=$(mktemp -d)
# The daemons run as "$work/daemon", a name no other run's processes have.
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  pkill -KILL -f "^$work/daemon" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
daemon="(setsid bash -c 'exec -a $work/daemon sleep 300' >/dev/null 2>&1 </dev/null &)"

failed=0
fail() {
  echo "$1: $2; it said:"
  cat "$work/out"
  failed=1
}

# name | the program's shell command | expected exit status | expected in its output ('' = none)
while IFS='|' read -r name command expected said; do
  status=0
  "$launcher" bash -c "$command" >"$work/out" 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "$name" "exit $status, expected $expected"
  if [ -n "$said" ]; then
    grep -qF -- "$said" "$work/out" || fail "$name" "did not say \"$said\""
  elif grep -q 'reaping_launcher:' "$work/out"; then
    fail "$name" "named something"
  fi
  ! pgrep -f "^$work/daemon" >/dev/null || fail "$name" "a daemon is still running"
done <<EOF
a daemon left behind|$daemon; exit 0|1|$work/daemon 300
a failing program's daemon|$daemon; exit 3|3|$work/daemon 300
a child that ends by itself|(sleep 0.3 >/dev/null 2>&1 &); exit 4|4|
a crash|kill -SEGV \$\$|139|
EOF

# ctest kills a test that runs past its time limit with its whole tree of processes, which holds
# what the launcher adopted.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(reaped NONE)
enable_testing()
add_test(NAME Hangs COMMAND "$launcher" bash -c "$daemon; sleep 60")
set_tests_properties(Hangs PROPERTIES TIMEOUT 3)
CMAKE
cmake -S "$work/project" -B "$work/project/build" >/dev/null
ctest --test-dir "$work/project/build" >"$work/out" 2>&1 || true
grep -q Timeout "$work/out" || fail "time limit" "the test did not time out"
! pgrep -f "^$work/daemon" >/dev/null || fail "time limit" "a daemon is still running"
exit $failed
