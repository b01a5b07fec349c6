#!/usr/bin/env bash
# Times the logo pipeline (decode, Lanczos reduction to 384 dots, grey,
# threshold, packing) on a 4000 x 3000 JPEG against vips and ImageMagick, all
# as whole processes (median wall time of RUNS runs after one warm-up), then
# the pipeline's own steps in one process (decoding apart from the steps after
# it), on that JPEG and on an 8000 x 6000 one (a camera photograph of 48
# megapixels, which is decoded reduced), and two strips millions of pixels
# wide that used to take seconds.
#
#   scripts/bench-logo.sh [RUNS]           (default 11 runs of each)
#   BUILD_DIR=build-x scripts/bench-logo.sh
#
# Needs vips (libvips-tools) and ImageMagick 6 (imagemagick); installs them
# with apt-get when they are missing. ImageMagick runs through its own binary,
# not whatever `convert` comes first on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-11}
build_dir=${BUILD_DIR:-build-release}
vips_bin=/usr/bin/vips
magick_bin=/usr/bin/convert-im6.q16

missing=()
[[ -x "$vips_bin" ]] || missing+=(libvips-tools)
[[ -x "$magick_bin" ]] || missing+=(imagemagick)
if ((${#missing[@]} > 0)); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "bench-logo: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  generator=()
  if command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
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
"$magick_bin" -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 -quality 90 "$image"
echo "bench-logo: $(stat -c %s "$image") bytes, $runs runs each, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

ours=("$bench" "$image" 384 "$work/block.bin")
vips=("$vips_bin" resize "$image" "$work/out.v" 0.096 --kernel lanczos3)
magick=("$magick_bin" "$image" -filter Lanczos -resize 384x -colorspace Gray -threshold 50% "$work/out.pbm")

# Median wall time of RUNS runs of a command, in milliseconds, after one
# warm-up run.
median_ms() {
  python3 - "$runs" "$@" <<'PY'
import statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.0f}")
PY
}

ours_ms=$(median_ms "${ours[@]}")
vips_ms=$(median_ms "${vips[@]}")
magick_ms=$(median_ms "${magick[@]}")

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
echo "bench-logo: whole processes, medians:"
echo "bench-logo:   bench_logo_raster  ${ours_ms} ms"
echo "bench-logo:   vips resize        ${vips_ms} ms"
echo "bench-logo:   convert-im6.q16    ${magick_ms} ms"
awk -v o="$ours_ms" -v v="$vips_ms" -v m="$magick_ms" 'BEGIN {
  if (o > 0) printf "bench-logo:   ours / vips %.2f, ours / convert-im6.q16 %.2f\n", o / v, o / m }'
echo "bench-logo: in one process: $("$bench" --repeat "$runs" "$image" 384)"

# ImageMagick's resource policy leaves too little room to blur an image of
# this size: the plasma alone is noisier, which makes it harder to decode.
photo="$work/photo.jpg"
echo "bench-logo: making an 8000 x 6000 JPEG..."
"$magick_bin" -seed 7 -size 8000x6000 plasma:fractal -quality 90 "$photo"
echo "bench-logo: $(stat -c %s "$photo") bytes; whole process: $(median_ms "$bench" "$photo" 384) ms"
echo "bench-logo: in one process: $("$bench" --repeat "$runs" "$photo" 384)"

# Strips that are tiny files: a 70-byte BMP header of 8,388,368 x 8 pixels
# (which a decoder must refuse, or fill with what the file does not hold), a
# 16,777,216 x 1 grey PNG (2^24 pixels in a row) and a 67,108,864 x 1 one,
# the widest image decoded, which the resampler refuses.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
width, height = 8388368, 8
row = (width * 3 + 3) // 4 * 4
header = b"BM" + struct.pack("<IHHI", 54 + row * height, 0, 0, 54) + struct.pack(
    "<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0)
open(f"{work}/strip.bmp", "wb").write((header + b"\xff" * 16)[:70])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for name, width in (("strip.png", 1 << 24), ("widest.png", 1 << 26)):
    deflate = zlib.compressobj(9)
    data = deflate.compress(b"\0" * (width + 1)) + deflate.flush()
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, 8, 0, 0, 0, 0)) +
           chunk(b"IDAT", data) + chunk(b"IEND", b""))
    open(f"{work}/{name}", "wb").write(png)
PY
strip_runs=$(((runs + 1) / 2))
for strip in strip.bmp strip.png widest.png; do
  echo "bench-logo: $strip ($(stat -c %s "$work/$strip") bytes): $("$bench" --repeat "$strip_runs" "$work/$strip" 384 2>&1)"
done
