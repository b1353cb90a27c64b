#!/usr/bin/env bash
# The gates CI passes before it builds: every C++ source, test and tool in the project's format
# (.clang-format, read by clang-format 14 as Debian 12 ships it) and every shell script clean
# under shellcheck. Run it before a commit; `clang-format -i FILE` mends a format finding.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
echo "check: format"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || status=1
echo "check: shell scripts"
git ls-files -z -- 'tools/*.sh' 'tests/*.sh' '.ci/run' | xargs -0 shellcheck || status=1
exit "$status"
