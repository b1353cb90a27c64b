#!/usr/bin/env bash
# Runs ctest itself, with one retry per failure, on a small project whose tests fail in the ways
# a real run's do, and checks that tools/retried-tests.sh names exactly those that passed only
# on their retry. Usage: retried-tests-test.sh PATH/TO/retried-tests.sh
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each test runs ONCE_FAIL: its first run fails (by the given way), later runs pass. A test's
# output says the opposite of its result, as a test's own log lines may.
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(retried NONE)
enable_testing()
set(marks "${CMAKE_BINARY_DIR}/marks")
function(once name first_run)
  add_test(NAME ${name} COMMAND sh -c
    "if [ -e '${marks}/${name}' ]; then echo 'Test Failed.'; exit 0; fi; touch '${marks}/${name}'; echo 'Test Passed.'; ${first_run}")
endfunction()
once(Suite.FailsOnceThenPasses "exit 1")
# The passing run must start well within the limit on a loaded machine: 1 s was too short.
once(Suite.TimesOutOnceThenPasses "sleep 60")
set_tests_properties(Suite.TimesOutOnceThenPasses PROPERTIES TIMEOUT 5)
once(Suite.CrashesOnceThenPasses "kill -SEGV $$")
add_test(NAME Suite.AlwaysPasses COMMAND sh -c "echo 'Test Failed.'")
add_test(NAME Suite.AlwaysFails COMMAND sh -c "echo 'Test Passed.'; exit 1")
CMAKE

cmake -S "$work" -B "$work/build" >/dev/null
mkdir "$work/build/marks"
ctest --test-dir "$work/build" --repeat until-pass:2 --parallel 4 >"$work/ctest.out" 2>&1 || true
actual=$("$script" "$work/build")
expected="retried tests: 3 passed only when run again:
  Suite.CrashesOnceThenPasses (failed 1 of 2 runs)
  Suite.FailsOnceThenPasses (failed 1 of 2 runs)
  Suite.TimesOutOnceThenPasses (failed 1 of 2 runs)"
if [ "$actual" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "got:"; echo "$actual"; echo "ctest said:"
  cat "$work/ctest.out"
  exit 1
fi

# A folder whose tests never ran says so rather than "none".
mkdir "$work/unbuilt"
actual=$("$script" "$work/unbuilt")
[[ $actual == *"the tests did not run"* ]] || { echo "unbuilt folder: $actual"; exit 1; }
echo "retried tests named as expected"
