#!/usr/bin/env bash
# Sets up and builds Wendle, then runs every test inside the test services
# (tools/test-services.sh). Extra arguments go to ctest, e.g. -L sound or -R Recording. The
# settings of tools/setup.sh apply (WENDLE_BUILD_DIR names the build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/test-services.sh ctest --test-dir "${WENDLE_BUILD_DIR:-build}" --output-on-failure \
  --parallel "$(nproc)" "$@"
