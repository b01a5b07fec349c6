#!/usr/bin/env bash
# Cross-builds the Windows side (every library but the GTK backend, with the
# tests that run there) with mingw-w64 in build-win/ and runs its tests under
# wine. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DZP_WERROR=ON "${launcher[@]}"
cmake --build build-win
cd build-win
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
