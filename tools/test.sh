#!/usr/bin/env bash
# Sets up and builds Wendle, then runs every test inside the test services
# (tools/test-services.sh). Extra arguments go to ctest, e.g. -L sound or -R Recording. The
# settings of tools/setup.sh apply (WENDLE_BUILD_DIR names the build folder).
# The whole run goes under the build's reaping launcher, as each test does: whatever the run
# leaves behind (a test killed at its time limit, a service that did not stop) is named once
# the run is over, ended, and fails the run; the last line says whether anything was.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build="${WENDLE_BUILD_DIR:-build}"
exec "$build/tests/reaping_launcher" --report tools/test-services.sh ctest --test-dir "$build" \
  --output-on-failure --parallel "$(nproc)" "$@"
