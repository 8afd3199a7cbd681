#!/usr/bin/env bash
# Start-up of the installer against a bare GTK 3 + WebKitGTK 4.1 window (hidden, shown when
# its static dark page has loaded; benchmarks/bare_window.cpp), measured side by side on a
# private Xvfb after a linux build: the time from exec to the window's mapping and to its
# filled first screen (the first frame equal to the one it settles on), as medians.
#
#   benchmarks/startup_bench.sh [build dir (build/linux)] [warm starts (10)] [fresh starts (5)]
#
# Warm starts reuse one home (web-view profile and caches) per program, primed by one start
# that is not counted; every fresh start gets a new, empty home, as a new user's first start.
# The two programs alternate, so that neither profits from a quieter moment of the machine.
# Set BENCH_DISPLAY (e.g. :209) to choose the display number, and INSTALLER to measure another
# build of the installer (e.g. an older one) against the same bare window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/linux}
WARM=${2:-10}
FRESH=${3:-5}
INSTALLER=${INSTALLER:-$BUILD/src-installer/vorlane-setup}
BARE=$BUILD/benchmarks/bare_window
WATCH=$BUILD/src-installer/tests/gui/frame_watch
for f in "$INSTALLER" "$BARE" "$WATCH"; do
  [ -x "$f" ] || { echo "build $f first (cmake --build --preset linux)"; exit 1; }
done
OUT=$(mktemp -d "${TMPDIR:-/tmp}/vl-startup-bench.XXXXXX")

DISPLAY_NUMBER=${BENCH_DISPLAY:-:$((300 + RANDOM % 200))}
Xvfb "$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true; rm -rf "$OUT"' EXIT
export DISPLAY=$DISPLAY_NUMBER
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

median() { sort -g | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "nan")}'; }

# One start of PROGRAM with HOME (and its XDG folders) at DIR; appends "map settled" to LIST.
start() {
  local program=$1 dir=$2 list=$3
  mkdir -p "$dir"
  HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache \
    "$WATCH" --settle 700 -- "$program" >"$OUT/watch.txt" 2>/dev/null || true
  local map settled
  map=$(sed -n 's/^map_ms=//p' "$OUT/watch.txt")
  settled=$(sed -n 's/^settled_ms=//p' "$OUT/watch.txt")
  if [ -z "$map" ] || [ -z "$settled" ] || [ "$map" = none ]; then
    echo "  (a start of $(basename "$program") did not settle; not counted)" >&2
    return
  fi
  echo "$map $settled" >>"$list"
}

report() {
  local label=$1 a=$2 b=$3
  local am as bm bs
  am=$(cut -d' ' -f1 "$a" | median); as=$(cut -d' ' -f2 "$a" | median)
  bm=$(cut -d' ' -f1 "$b" | median); bs=$(cut -d' ' -f2 "$b" | median)
  printf '%s (%d + %d starts, medians):\n' "$label" "$(wc -l <"$a")" "$(wc -l <"$b")"
  printf '  installer:    mapped %7.1f ms   filled first screen %7.1f ms\n' "$am" "$as"
  printf '  bare window:  mapped %7.1f ms   filled first screen %7.1f ms\n' "$bm" "$bs"
  printf '  ratio installer / bare window (filled first screen): %.2f\n' "$(echo "$as/$bs" | bc -l)"
}

: >"$OUT/warm-installer" ; : >"$OUT/warm-bare"
start "$INSTALLER" "$OUT/home-installer" /dev/null
start "$BARE" "$OUT/home-bare" /dev/null
for _ in $(seq "$WARM"); do
  start "$INSTALLER" "$OUT/home-installer" "$OUT/warm-installer"
  start "$BARE" "$OUT/home-bare" "$OUT/warm-bare"
done
report "warm" "$OUT/warm-installer" "$OUT/warm-bare"

: >"$OUT/fresh-installer" ; : >"$OUT/fresh-bare"
for n in $(seq "$FRESH"); do
  start "$INSTALLER" "$OUT/fresh-installer-$n" "$OUT/fresh-installer"
  start "$BARE" "$OUT/fresh-bare-$n" "$OUT/fresh-bare"
  rm -rf "$OUT/fresh-installer-$n" "$OUT/fresh-bare-$n"
done
report "fresh profile" "$OUT/fresh-installer" "$OUT/fresh-bare"
printf 'installer fresh / warm (filled first screen): %.2f\n' \
  "$(echo "$(cut -d' ' -f2 "$OUT/fresh-installer" | median)/$(cut -d' ' -f2 "$OUT/warm-installer" | median)" | bc -l)"
