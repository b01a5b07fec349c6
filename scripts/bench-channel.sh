#!/usr/bin/env bash
# Calls per second of `ping` through the whole command channel in a WebKitGTK
# web view, beside a bare custom-scheme round trip in the same web view, in one
# run on a private X server; prints the figures and their ratio.
#   ZP_BUILD_DIR          build folder (default: build)
#   ZP_BENCH_CALLS        sequential calls per block (default: 200)
#   ZP_BENCH_ROUNDS       rounds, each one block of every variant (default: 30)
#   ZP_BENCH_WARMUP       calls of every variant before the rounds (default: 300)
#   ZP_BENCH_CPUS         CPU list to pin every process of the run to (taskset), e.g. "3":
#                         on one CPU the figures show the work per call without
#                         the cost of waking other CPUs (default: not pinned)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ZP_BUILD_DIR:-build}

scripts/build-bench.sh bench_channel_round_trip

pin=()
if [[ -n ${ZP_BENCH_CPUS:-} ]]; then
  command -v taskset >/dev/null || { echo "bench-channel: taskset is missing (util-linux)" >&2; exit 1; }
  pin=(taskset -c "$ZP_BENCH_CPUS")
fi
"${pin[@]}" tests/e2e/with-x.sh --wm "$build_dir/bench/bench_channel_round_trip" \
  --calls "${ZP_BENCH_CALLS:-200}" --rounds "${ZP_BENCH_ROUNDS:-30}" --warmup "${ZP_BENCH_WARMUP:-300}"
