#!/usr/bin/env bash
# The real program end to end: exit codes and their messages, and, on a display, the hidden
# window that the page shows, centred at 480 x 368, moved by its title row, and closing it
# ending the process with 0.
# usage: setup_program_test.sh PROGRAM CONTEXT_FAILURE_PROGRAM X11_CLOSE OUT_DIR
set -u
PROGRAM=$1 FAILING=$2 X11_CLOSE=$3 OUT=$4
mkdir -p "$OUT"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export HOME="$OUT/home" XDG_DATA_HOME="$OUT/home/data" XDG_CACHE_HOME="$OUT/home/cache" \
  XDG_CONFIG_HOME="$OUT/home/config"
mkdir -p "$HOME"

# The shell cannot start without a display: 101 and the message.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$PROGRAM" >/dev/null 2>"$OUT/no-display.err"
code=$?
[ $code -eq 101 ] || fail "no display: exit code $code, expected 101"
grep -q '^error while running Vorlane Setup: ' "$OUT/no-display.err" ||
  fail "no display: message missing: $(cat "$OUT/no-display.err")"

# The context fails to build: 101 and the line about the context; no window is created.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$FAILING" >/dev/null 2>"$OUT/context.err"
code=$?
[ $code -eq 101 ] || fail "context failure: exit code $code, expected 101"
grep -q 'the generated shell context failed during its creation' "$OUT/context.err" ||
  fail "context failure: message missing: $(cat "$OUT/context.err")"
grep -q 'error while running' "$OUT/context.err" && fail "context failure: the shell was run"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "no display: window checks skipped"
  exit $((failures > 0))
fi

"$PROGRAM" >"$OUT/run.out" 2>"$OUT/run.err" &
pid=$!
title="Vorlane 安装程序"
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  fail "the window never became visible"
  kill "$pid" 2>/dev/null
  wait "$pid"
  cat "$OUT/run.err"
  exit 1
fi
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 480 ] && [ "$HEIGHT" = 368 ] || fail "window size ${WIDTH}x${HEIGHT}, expected 480x368"
eval "$(xdotool getdisplaygeometry | awk '{print "SW=" $1 "; SH=" $2}')"
[ $((X + WIDTH / 2 - SW / 2)) -le 1 ] && [ $((SW / 2 - X - WIDTH / 2)) -le 1 ] ||
  fail "window not centred: x=$X on a screen $SW wide"
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "title: $(xdotool getwindowname "$window")"
import -window root "$OUT/setup-window.png" 2>/dev/null || true

# The page's title row moves the window: press, move, release. A page still busy with its
# first start-up may see the press only after the release; the drag is then tried once more.
drag() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  FROM_X=$X FROM_Y=$Y
  xdotool mousemove $((X + WIDTH / 4)) $((Y + 12)) mousedown 1
  sleep 0.3
  xdotool mousemove $((X + WIDTH / 4 + 30)) $((Y + 32))
  sleep 0.2
  xdotool mousemove $((X + WIDTH / 4 + 60)) $((Y + 52))
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ $((X - FROM_X)) -eq 60 ] && [ $((Y - FROM_Y)) -eq 40 ]
}
sleep 1
drag || drag ||
  fail "dragging the title row moved the window from $FROM_X,$FROM_Y to $X,$Y"

# The system's close command ends the program with 0.
"$X11_CLOSE" "$window" || fail "could not send the close request"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "still running after the close request"
  kill "$pid"
fi
wait "$pid"
code=$?
[ $code -eq 0 ] || fail "closed window: exit code $code, expected 0"
[ $failures -eq 0 ] || cat "$OUT/run.err"
exit $((failures > 0))
