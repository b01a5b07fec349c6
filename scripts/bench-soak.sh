#!/usr/bin/env bash
# Soak of the real client: 10^5 invoke calls with 10 KB answers and 10^3 page
# reloads (1001 documents of 100 calls), half of the documents over the "ipc"
# scheme and half over the message port, on a private X server; prints the
# client process's resident memory after the warm-up, every 100 documents and
# at the end, with the growth in per cent.
#   ZP_BUILD_DIR            build folder (default: build)
#   ZP_SOAK_DOCUMENTS       documents, the first load included (default: 1001)
#   ZP_SOAK_CALLS           calls per document (default: 100)
#   ZP_SOAK_WARMUP          documents before the first reading (default: 50)
#   ZP_SOAK_ANSWER_BYTES    size of the backup text each call answers (default: 10240)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ZP_BUILD_DIR:-build}

scripts/build-bench.sh bench_soak_client

tests/e2e/with-x.sh --wm "$build_dir/bench/bench_soak_client" \
  --documents "${ZP_SOAK_DOCUMENTS:-1001}" --calls "${ZP_SOAK_CALLS:-100}" \
  --warmup "${ZP_SOAK_WARMUP:-50}" --answer-bytes "${ZP_SOAK_ANSWER_BYTES:-10240}"
