# Shared by the tests that need a real X server: sourced, not run.
# Starts a private Xvfb on a free display number and exports DISPLAY; the
# EXIT trap stops it, every process listed in $pids, and removes $tmp.
tmp=$(mktemp -d)
pids=''
cleanup() {
  set +e
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
  done
}

start_xvfb() {
  local n display=''
  for n in $(seq 91 400); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
}

# A repository with one commit and a.txt changed in the working tree.
make_repo() {
  local repo=$1
  git init -q -b main "$repo"
  git -C "$repo" config user.name Tester
  git -C "$repo" config user.email tester@example.com
  echo one > "$repo/a.txt"
  git -C "$repo" add a.txt
  git -C "$repo" commit -q -m first
  echo two > "$repo/a.txt"
}
