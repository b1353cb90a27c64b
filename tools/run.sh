#!/usr/bin/env bash
# Sets up and builds Wendle, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
exec "${WENDLE_BUILD_DIR:-build}/Wendle_mac/windows/wendle" "$@"
