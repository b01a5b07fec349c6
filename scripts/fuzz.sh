#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang 16, in build-fuzz/) and runs each for a
# given time. Prints the executions of every target and exits non-zero when
# any target found something; the failing inputs are kept in
# build-fuzz/findings/<target>/ until that target runs again.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-k] [TARGET...]
#
#   -t SECONDS  fuzzing time of each target (default 60)
#   -j JOBS     targets fuzzed at the same time (default 2)
#   -k          keep going after a finding (libFuzzer's fork mode), to collect
#               every finding of the time rather than stop at the first
#   TARGET      one of the targets (default: all), e.g. url ipc_request
#
# Each target grows its corpus in build-fuzz/corpus/<target>/ from the seeds in
# fuzz/seeds/<target>/, the regression inputs in fuzz/regressions/<target>/ and
# seeds made here (images from the logo tests' encoders, URLs and URL patterns
# from the conformance data when ../shared/data holds it).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=2
keep_going=0
while getopts "t:j:kh" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    k) keep_going=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ ! $seconds =~ ^[1-9][0-9]*$ || ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: -t and -j take a whole number above 0" >&2
  exit 2
fi

all_targets=(ipc_request port_message command_args url url_pattern logo ico label_pattern)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
for target in "${targets[@]}"; do
  if [[ ! -f fuzz/${target}_fuzz.cpp ]]; then
    echo "fuzz: no target $target (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

./scripts/install-deps.sh clang-16 libclang-rt-16-dev libfuzzer-16-dev

out=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DZP_FUZZ=ON -DZP_BUILD_TESTS=ON -DZP_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
build_jobs=$(nproc)
if ((build_jobs > 4)); then build_jobs=4; fi
cmake --build "$out" --target fuzz_all --parallel "$build_jobs"

# Seeds made here rather than stored: images and the conformance suites' inputs.
generated=$out/generated-seeds
rm -rf "$generated"
conformance=()
if [[ -d ../shared/data/wpt-url && -d ../shared/data/wpt-urlpattern ]]; then conformance=(../shared/data); fi
"$out/fuzz/write_seeds" "$generated" "${conformance[@]}"

run_target() {
  local target=$1
  local corpus=$out/corpus/$target findings=$out/findings/$target log=$out/logs/$target.log
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2560
                 -artifact_prefix="$findings/")
  if [[ -f fuzz/dictionaries/$target.dict ]]; then options+=(-dict="fuzz/dictionaries/$target.dict"); fi
  if ((keep_going)); then options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1); fi
  local inputs=("$corpus" "fuzz/seeds/$target" "fuzz/regressions/$target")
  if [[ -d $generated/$target ]]; then inputs+=("$generated/$target"); fi
  echo "fuzz: $target for ${seconds}s (log $log)"
  "$out/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || true
}

# Reports with function names and lines.
for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH
    ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
    UBSAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH
    break
  fi
done
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

# Executions: the final statistics, or in fork mode the last status line.
executions() {
  local log=$1 count
  count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [[ -z $count ]]; then count=$(sed -n 's/^#\([0-9]\{1,\}\):\{0,1\}[[:space:]].*/\1/p' "$log" | tail -n 1); fi
  echo "${count:-?}"
}

found=0
printf '\n%-14s %14s  %s\n' target executions findings
for target in "${targets[@]}"; do
  log=$out/logs/$target.log
  mapfile -t kept < <(find "$out/findings/$target" -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  printf '%-14s %14s  %s\n' "$target" "$(executions "$log")" "${#kept[@]}"
  for input in "${kept[@]}"; do
    echo "    $input"
    found=1
  done
  if ((${#kept[@]} > 0)); then
    grep -m 3 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|fuzz property broken)' "$log" | sed 's/^/    /' || true
  fi
done
if ((found)); then
  echo "fuzz: findings above; each input replays with build-fuzz/fuzz/fuzz_<target> FILE"
  exit 1
fi
echo "fuzz: no finding"
