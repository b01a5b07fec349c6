#!/usr/bin/env bash
# Throughput of send_network against socat, both sending the same 64 MiB to a
# loopback sink in one run; prints both figures and their ratio.
#   ZP_BUILD_DIR         build folder (default: build)
#   ZP_BENCH_REPETITIONS repetitions per benchmark (default: 8)
#   ZP_BENCH_STREAM_MIB  stream size in MiB (default: 64)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ZP_BUILD_DIR:-build}
repetitions=${ZP_BENCH_REPETITIONS:-8}

for tool in socat jq; do
  command -v "$tool" >/dev/null || { echo "bench-network: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  generator=()
  if command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$build_dir" "${generator[@]}" -DZP_WERROR=ON >/dev/null
fi

results=$(mktemp)
log=$(mktemp)
trap 'rm -f "$results" "$log"' EXIT
if ! cmake --build "$build_dir" --target bench_network_throughput >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if ! "$build_dir/bench/bench_network_throughput" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results" --benchmark_out_format=json >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# Median of the sink-timed throughput, in MiB/s, of the runs whose name starts with $1.
median_mib_s() {
  jq -r --arg name "$1" '
    [.benchmarks[] | select(.aggregate_name == "median" and (.run_name | startswith($name)))]
    | if length == 0 then "missing" else (.[0].bytes_per_second / 1048576 * 10 | round / 10) end' "$results"
}

ours=$(median_mib_s "BM_send_network")
socat_default=$(median_mib_s "BM_socat/block:0/")
socat_large=$(median_mib_s "BM_socat/block:1048576/")
if [[ $ours == missing || $socat_default == missing || $socat_large == missing ]]; then
  echo "bench-network: a benchmark did not report:" >&2
  cat "$log" >&2
  exit 1
fi

echo "stream ${ZP_BENCH_STREAM_MIB:-64} MiB to a loopback sink, median of $repetitions, timed by the sink"
printf '  send_network                 %10s MiB/s\n' "$ours"
printf '  socat -u (default 8 KiB)     %10s MiB/s\n' "$socat_default"
printf '  socat -u -b 1048576          %10s MiB/s\n' "$socat_large"
printf '  ratio send_network / socat   %10s   (target >= 0.95)\n' \
  "$(jq -n --argjson a "$ours" --argjson b "$socat_default" '$a / $b * 1000 | round / 1000')"
printf '  ratio against socat -b 1 MiB %10s\n' \
  "$(jq -n --argjson a "$ours" --argjson b "$socat_large" '$a / $b * 1000 | round / 1000')"
