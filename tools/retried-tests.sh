#!/usr/bin/env bash
# Names every test of a build's last ctest run that failed and then passed when ctest ran it
# again (--repeat until-pass:N): a test that passes only sometimes hides a race, in the test or
# in the program, which a green run would otherwise never show. Usage:
# tools/retried-tests.sh [BUILD_DIR] (build by default). Prints one line per such test with how
# many of its runs failed, or "none"; exit status 0 either way.
#
# It reads ctest's own log of the run (Testing/Temporary/LastTest.log), which keeps every run of
# every test as a block: "N/M Test: NAME", the output between "Output:" and "<end of output>",
# then "Test Passed." or "Test Failed." (a time-out too). Only the line after a block's output
# is taken as its result, so a test that prints those words itself is not misread.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
log="$build_dir/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "retried tests: no ctest log in $build_dir (the tests did not run)"
  exit 0
fi

retried=$(awk '
  state == 0 && /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, " Test: ") + 7) }
  state == 0 && /^Output:$/ { state = 1; next }
  state == 1 && /^<end of output>$/ { state = 2; next }
  state == 2 && /^Test Passed/ { passed[name] = 1; state = 0 }
  state == 2 && /^Test Failed/ { failed[name]++; state = 0 }
  END {
    for (name in failed)
      if (name in passed)
        printf "  %s (failed %d of %d runs)\n", name, failed[name], failed[name] + 1
  }
' "$log" | LC_ALL=C sort)

if [ -z "$retried" ]; then
  echo "retried tests: none"
else
  echo "retried tests: $(wc -l <<<"$retried") passed only when run again:"
  echo "$retried"
fi
