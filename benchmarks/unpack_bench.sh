#!/usr/bin/env bash
# Unpack-and-write throughput of the install job against `brotli -d` of the same stream, and
# the peak memory of each, measured side by side on the linux build:
#
#   benchmarks/unpack_bench.sh [build dir (build/linux)] [rounds (5)]
#
# Both write to the same folder; the job also forces its file to the disk (fsync) before it
# is done, as the installer does before the rename, while `brotli -d` does not.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/linux}
ROUNDS=${2:-5}
BENCH=$BUILD/benchmarks/unpack_bench
STREAM=$BUILD/payload/payload.br
[ -x "$BENCH" ] || { echo "build $BENCH first (cmake --build --preset linux)"; exit 1; }
OUT=$(mktemp -d "${TMPDIR:-/tmp}/vl-unpack-bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

job_times=() ; brotli_times=() ; job_mem=() ; brotli_mem=()
for _ in $(seq "$ROUNDS"); do
  # Alternate the two so that neither profits from a warmer cache.
  /usr/bin/time -f "%e %M" -o "$OUT/t1" "$BENCH" "$OUT/job.bin" >"$OUT/job.txt"
  job_times+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' "$OUT/job.txt")")
  job_mem+=("$(cut -d' ' -f2 "$OUT/t1")")
  rm -f "$OUT/job.bin"
  start=$(date +%s.%N)
  /usr/bin/time -f "%e %M" -o "$OUT/t2" brotli -d -f -o "$OUT/brotli.bin" "$STREAM"
  end=$(date +%s.%N)
  brotli_times+=("$(echo "$end - $start" | bc -l)")
  brotli_mem+=("$(cut -d' ' -f2 "$OUT/t2")")
  rm -f "$OUT/brotli.bin"
done

jt=$(printf '%s\n' "${job_times[@]}" | median)
bt=$(printf '%s\n' "${brotli_times[@]}" | median)
jm=$(printf '%s\n' "${job_mem[@]}" | median)
bm=$(printf '%s\n' "${brotli_mem[@]}" | median)
size=$(stat -c %s "$BUILD/payload/payload.bin")
stream=$(stat -c %s "$STREAM")
printf 'payload: %d bytes from a %d-byte stream, %d rounds (medians)\n' "$size" "$stream" "$ROUNDS"
printf 'install job unpack: %.3f s  %.1f MB/s  peak RSS %d KiB\n' "$jt" "$(echo "$size/1048576/$jt" | bc -l)" "$jm"
printf 'brotli -d:          %.3f s  %.1f MB/s  peak RSS %d KiB\n' "$bt" "$(echo "$size/1048576/$bt" | bc -l)" "$bm"
printf 'time ratio job / brotli -d: %.2f\n' "$(echo "$jt/$bt" | bc -l)"
printf 'peak RSS ratio job / brotli -d: %.2f\n' "$(echo "$jm/$bm" | bc -l)"
# The job reads the stream in place from the program's own read-only data: those pages are
# file-backed and count in its RSS as they are read. Without them:
printf 'job peak RSS without the in-place stream: %d KiB, ratio to brotli -d: %.2f\n' \
  "$((jm - stream / 1024))" "$(echo "($jm - $stream/1024)/$bm" | bc -l)"
