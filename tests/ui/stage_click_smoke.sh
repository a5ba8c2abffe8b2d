#!/usr/bin/env bash
# Starts Selvane on a temporary repository under a private Xvfb, clicks the
# "+" control of a changed file through the X server, and checks with git
# that the file is now staged.
set -euo pipefail
selvane=$1
source "$(dirname "$0")/../xvfb.sh"
require Xvfb xdotool git
repo=$tmp/repo
make_repo "$repo"
start_xvfb

HOME=$tmp XDG_STATE_HOME=$tmp/state SELVANE_REPO=$repo "$selvane" --size 1280x800 >"$tmp/app.log" 2>&1 &
pids="$pids $!"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name 'Selvane$' | head -n 1)
[ -n "$wid" ] || { echo "the window never appeared" >&2; cat "$tmp/app.log" >&2; exit 1; }

# Where the "+" control is: the launcher lays out the same frame headless and
# prints the element's centre.
target=$(HOME=$tmp SELVANE_REPO=$repo "$selvane" --locate 'git.change.Stage:Unstaged:a.txt' --size 1280x800 2>/dev/null || true)
[ -n "$target" ] || { echo "could not locate the stage control" >&2; exit 1; }
read -r x y <<<"$target"
xdotool mousemove --window "$wid" "$x" "$y" click 1
for _ in $(seq 100); do
  if [ "$(git -C "$repo" diff --cached --name-only)" = "a.txt" ]; then
    echo "the click staged a.txt"
    exit 0
  fi
  sleep 0.1
done
echo "a.txt was not staged by the click" >&2
cat "$tmp/app.log" >&2
exit 1
