#!/usr/bin/env bash
# Opens the demo window on a private Xvfb display, sends a key and a click
# through the X server, and checks that the application received both.
set -euo pipefail
app=$1
source "$(dirname "$0")/../xvfb.sh"
require Xvfb xdotool
log=$tmp/events.log
start_xvfb

DEMO_EVENT_LOG=$log "$app" >"$tmp/app.log" 2>&1 &
pids="$pids $!"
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
