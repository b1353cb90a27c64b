#!/usr/bin/env bash
# Sets up and builds Wendle, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
exec build/Wendle_mac/windows/wendle "$@"
