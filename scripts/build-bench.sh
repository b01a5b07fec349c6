#!/usr/bin/env bash
# Builds one benchmark target quietly (configuring the build folder first when
# it has never been configured); its log is shown only when it fails.
#   scripts/build-bench.sh TARGET
#   ZP_BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ZP_BUILD_DIR:-build}

if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  generator=()
  if command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$build_dir" "${generator[@]}" -DZP_WERROR=ON >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build_dir" --target "$1" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
