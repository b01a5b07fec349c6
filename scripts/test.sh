#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# suite in build/ (extra arguments go to its ctest), then the Windows suite,
# cross-built with mingw-w64 in build-win/ and run under wine
# (scripts/test-windows.sh; ZP_SKIP_WINDOWS=1 leaves it out). Fails when any
# test of either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
status=0
(cd build && ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@") || status=$?
if [[ ${ZP_SKIP_WINDOWS:-0} != 1 ]]; then
  ./scripts/test-windows.sh || status=$?
fi
exit "$status"
