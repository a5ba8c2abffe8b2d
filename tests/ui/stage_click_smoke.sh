#!/usr/bin/env bash
# Starts Selvane on a temporary repository under a private Xvfb, clicks the
# "+" control of a changed file through the X server, and checks with git
# that the file is now staged.
set -euo pipefail
selvane=$1
for tool in Xvfb xdotool git; do
  command -v "$tool" >/dev/null || { echo "smoke test: $tool is not installed" >&2; exit 1; }
done
tmp=$(mktemp -d)
xpid='' apid=''
cleanup() {
  set +e
  for pid in $apid $xpid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

repo=$tmp/repo
git init -q -b main "$repo"
git -C "$repo" config user.name Tester
git -C "$repo" config user.email tester@example.com
echo one > "$repo/a.txt"
git -C "$repo" add a.txt
git -C "$repo" commit -q -m first
echo two > "$repo/a.txt"

display=''
for n in $(seq 161 230); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

HOME=$tmp XDG_STATE_HOME=$tmp/state SELVANE_REPO=$repo "$selvane" --size 1280x800 >"$tmp/app.log" 2>&1 &
apid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Selvane$' | head -n 1)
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
