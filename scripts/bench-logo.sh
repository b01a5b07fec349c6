#!/usr/bin/env bash
# Times the logo pipeline (decode, Lanczos reduction to 384 dots, grey,
# threshold, packing) on a 4000 x 3000 JPEG against the equivalent
# ImageMagick command, both as whole processes, and prints the ratio.
#
#   scripts/bench-logo.sh [RUNS]        (default 10 runs of each)
#   BUILD_DIR=build-x scripts/bench-logo.sh
#   CONVERT=/path/to/convert scripts/bench-logo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10}
build_dir=${BUILD_DIR:-build}
convert_bin=${CONVERT:-$(command -v convert || true)}
if [[ -z "$convert_bin" ]]; then
  echo "bench-logo: ImageMagick's convert is needed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  generator=()
  if command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$build_dir" "${generator[@]}" -DZP_WERROR=ON >/dev/null
fi
if ! output=$(cmake --build "$build_dir" --target bench_logo_raster 2>&1); then
  echo "$output" >&2
  exit 1
fi
bench="$build_dir/bench/bench_logo_raster"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/in.jpg"
echo "bench-logo: making a 4000 x 3000 JPEG..."
"$convert_bin" -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 -quality 90 "$image"
echo "bench-logo: $(stat -c %s "$image") bytes, $runs runs each"

ours=("$bench" "$image" 384 "$work/block.bin")
theirs=("$convert_bin" "$image" -filter Lanczos -resize 384x -colorspace Gray -threshold 50% "$work/out.pbm")

# Mean wall time of one run in milliseconds, after one warm-up run.
time_runs() {
  "$@" >/dev/null
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000000))
}

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" "${ours[*]}" "${theirs[*]}"
fi
ours_ms=$(time_runs "${ours[@]}")
theirs_ms=$(time_runs "${theirs[@]}")

# Both rasters pack rows from the top, bit 7 leftmost, 1 for a black dot:
# count the dots on which they disagree.
python3 - "$work/block.bin" "$work/out.pbm" <<'PY'
import sys
block = open(sys.argv[1], "rb").read()
pbm = open(sys.argv[2], "rb").read()
fields, at = [], 0
while len(fields) < 3:  # magic, width, height
    while pbm[at:at + 1].isspace(): at += 1
    end = at
    while not pbm[end:end + 1].isspace(): end += 1
    fields.append(pbm[at:end]); at = end
at += 1
ours, theirs = block[11:-4], pbm[at:]
width, height = int(fields[1]), int(fields[2])
differ = sum(bin(a ^ b).count("1") for a, b in zip(ours, theirs))
print(f"bench-logo: block of {len(block)} bytes, {width} x {height} dots; "
      f"{differ} of {width * height} dots differ from ImageMagick's")
PY
echo "bench-logo: in one process: $("$bench" --repeat "$runs" "$image" 384)"
echo "bench-logo: bench_logo_raster  ${ours_ms} ms per run"
echo "bench-logo: ImageMagick        ${theirs_ms} ms per run"
awk -v a="$theirs_ms" -v b="$ours_ms" 'BEGIN { if (b > 0) printf "bench-logo: ratio %.2fx (ImageMagick time / ours)\n", a / b }'
