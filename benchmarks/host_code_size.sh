#!/usr/bin/env bash
# The shippable executable's host code: its size less the streams it carries (the payload
# and the page's assets), against the goal of 1 MiB, and beside it the same figure of the
# test build when that is built:
#
#   benchmarks/host_code_size.sh [build dir (build/windows-release)]
#
# scripts/run --windows builds the shippable executable and prints these figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/windows-release}
GOAL=1048576

# Bytes of a build's program, of its payload stream and of its page streams (the files its
# assembler sources link in with .incbin).
measure() {
  local build=$1 exe=$1/src-installer/vorlane-setup.exe pages=0 f
  [ -f "$exe" ] || return 1
  while read -r f; do
    pages=$((pages + $(stat -c %s "$f")))
  done < <(sed -n 's/^ *\.incbin "\(.*\)"$/\1/p' "$build/src-installer/generated/embedded_assets_streams.S")
  echo "$exe $(stat -c %s "$exe") $(stat -c %s "$build/payload/payload.br") $pages"
}

read -r exe size payload pages < <(measure "$BUILD") || { echo "no executable in $BUILD: build it first (scripts/run --windows)"; exit 1; }
host=$((size - payload - pages))
debug=$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 ~ /^\.debug_/' | wc -l)
printf 'executable:     %s\n' "$exe"
printf 'size:           %d bytes\n' "$size"
printf 'payload stream: %d bytes\n' "$payload"
printf 'page streams:   %d bytes\n' "$pages"
printf 'host code:      %d bytes (%.2f of the 1 MiB goal)\n' "$host" "$(awk "BEGIN{print $host/$GOAL}")"
printf 'debug sections: %d\n' "$debug"
if [ "$BUILD" != build/windows ] && test_figures=$(measure build/windows); then
  read -r _ tsize tpayload tpages <<<"$test_figures"
  thost=$((tsize - tpayload - tpages))
  printf 'test build (build/windows) host code: %d bytes; shippable / test: %.2f\n' \
    "$thost" "$(awk "BEGIN{print $host/$thost}")"
fi
