#!/usr/bin/env bash
# Opens the demo window on a private Xvfb display, sends a key and a click
# through the X server, and checks that the application received both.
set -euo pipefail
app=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window smoke test: $tool is not installed" >&2; exit 1; }
done

tmp=$(mktemp -d)
log=$tmp/events.log
xpid='' apid=''
cleanup() {
  set +e
  for pid in $apid $xpid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

display=''
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

DEMO_EVENT_LOG=$log "$app" >"$tmp/app.log" 2>&1 &
apid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Toolkit demo$' | head -n 1)
[ -n "$wid" ] || { echo "the window never appeared" >&2; cat "$tmp/app.log" >&2; exit 1; }
xdotool windowfocus --sync "$wid" || true
xdotool key q
xdotool mousemove --window "$wid" 200 150 click 1

wait_for() {
  for _ in $(seq 100); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "the application never received: $1" >&2
  echo "--- received:" >&2; cat "$log" >&2 2>/dev/null || true
  return 1
}
wait_for '^key 0 q press$'
wait_for '^pointer press 200 150$'
echo "window received the key and the click"
exit 0
