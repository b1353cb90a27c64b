#!/usr/bin/env bash
# Sets up and builds Wendle, then runs every test inside the test services
# (tools/test-services.sh). Extra arguments go to ctest, e.g. -L sound or -R Recording.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/test-services.sh ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
