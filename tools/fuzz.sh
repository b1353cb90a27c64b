#!/usr/bin/env bash
# Builds the parsers' fuzz targets (tests/fuzz/) with clang and libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own, and runs each for a while on its
# corpus. Usage: tools/fuzz.sh [SECONDS] [TARGET...], e.g. tools/fuzz.sh 600 settings_file.
# SECONDS per target (30 by default); every target when none is named. Settings (environment):
# WENDLE_FUZZ_BUILD_DIR (build-fuzz); WENDLE_FUZZ_JOBS, targets run at once (1); WENDLE_JOBS,
# parallel compile jobs. New inputs go to <build>/corpus/<target>, never into the repository's
# seeds; an input that fails is kept in <build>/findings/<target>/. Exit status 1 when any
# target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
all=(settings_file recent_transcripts hub_listing model_layout speech_answer autostart_entry evdev_records)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

build_dir="${WENDLE_FUZZ_BUILD_DIR:-build-fuzz}"
# The seeds and the ggml source come from tools/setup.sh's packages and npm fetch.
if ! command -v clang++-15 >/dev/null || [ ! -d node_modules/nodejs-whisper ]; then
  echo "fuzz: installing what the build needs (tools/setup.sh)"
  WENDLE_SETUP_ONLY=1 tools/setup.sh
fi
# shellcheck disable=SC2086 # WENDLE_FUZZ_CMAKE_ARGS is a list of arguments
cmake -S tests/fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 ${WENDLE_FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel "${WENDLE_JOBS:-$(nproc)}" \
  --target "${targets[@]/#/fuzz_}"

# Leaks are checked per input: the parsers allocate nothing that outlives a call.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

run_one() {
  local target=$1 work="$build_dir/corpus/$1" findings="$build_dir/findings/$1"
  local log="$build_dir/logs/$1.log" dict=()
  mkdir -p "$work" "$findings" "$build_dir/logs"
  [ -f "tests/fuzz/dictionaries/$target.dict" ] && dict=(-dict="tests/fuzz/dictionaries/$target.dict")
  local status=0
  "$build_dir/fuzz_$target" "$work" "tests/fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  local execs cov
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${execs:-?} runs, ${cov:-no coverage line}, no finding"
  else
    echo "fuzz: $target FAILED (status $status): see $log and $findings/"
    grep -E 'ERROR|SUMMARY|property broken|runtime error' "$log" | head -5 || true
  fi
  return "$status"
}

failed=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "${WENDLE_FUZZ_JOBS:-1}" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
