#!/usr/bin/env bash
# The control socket of a real window (private Xvfb) under awkward clients and
# at the window's start and end: interleaved and flooding clients, the repaint
# after a request, a refused press, descriptor exhaustion, stale socket files, SIGTERM and SIGINT, no
# runtime directory, and `--ctl` against sockets that never answer.
set -euo pipefail
selvane=$1
here=$(dirname "$0")
source "$here/../xvfb.sh"
require Xvfb git python3
clients() { python3 "$here/ctl_clients.py" "$@"; }
repo=$tmp/repo
make_repo "$repo"
start_xvfb
run=$tmp/run
mkdir -m 700 "$run"

fail() {
  echo "$*" >&2
  for log in "$tmp"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}
# start_window NAME COMMAND...: the window in the background, its output in
# $tmp/NAME.log, its pid in $apid and its socket's path in $sock.
start_window() {
  local name=$1
  shift
  HOME=$tmp XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$run SELVANE_REPO=$repo "$@" >"$tmp/$name.log" 2>&1 &
  apid=$!
  pids="$pids $apid"
  sock=$run/selvane-$apid.sock
}
wait_for_socket() {
  for _ in $(seq 200); do [ -S "$sock" ] && return 0; sleep 0.05; done
  fail "no control socket at $sock"
}
# stop_window SIGNAL: the window ends by the signal and takes its socket file.
stop_window() {
  kill "-$1" "$apid"
  for _ in $(seq 100); do kill -0 "$apid" 2>/dev/null || break; sleep 0.05; done
  ! kill -0 "$apid" 2>/dev/null || fail "SIG$1 did not end the window"
  [ ! -e "$sock" ] || fail "SIG$1 left the socket file $sock"
}
expect() {  # expect NAME ANSWER PATTERN
  case "$2" in *$3*) ;; *) fail "$1: unexpected answer: $2" ;; esac
}
dead_pid() { sleep 0 & local pid=$!; wait "$pid"; echo "$pid"; }

# Left over in the runtime directory: only the socket of a dead process goes.
stale=$run/selvane-$(dead_pid).sock
clients make-socket-file "$stale"
live=$run/selvane-$$.sock
clients make-socket-file "$live"
not_socket=$run/selvane-$(dead_pid).sock
echo data >"$not_socket"

start_window main "$selvane"
wait_for_socket
[ ! -e "$stale" ] || fail "the stale socket $stale is still there"
[ -S "$live" ] || fail "the socket of a running process was removed"
[ -f "$not_socket" ] || fail "a file that is not a socket was removed"

clients interleaved "$sock" || fail "interleaved clients"
clients repaints "$sock" git.screen.history git.screen.changes || fail "repaint after requests"

# A press the application refuses answers with the refusal.
ctl() { "$selvane" --ctl "$sock" "$1"; }
touch "$repo/.git/index.lock"
expect refused "$(ctl '{"op":"press","id":"git.change.Stage:Unstaged:a.txt"}')" '"ok":false'
rm "$repo/.git/index.lock"
expect staged "$(ctl '{"op":"press","id":"git.change.Stage:Unstaged:a.txt"}')" '"ok":true'
[ "$(git -C "$repo" diff --cached --name-only)" = a.txt ] || fail "the press did not stage a.txt"

clients flood "$sock" || fail "a flooding client"

# A frame goes to a new file only: a FIFO nobody reads, a link to a file and a
# file that exists are refused, untouched, and the window goes on answering.
mkfifo "$tmp/fifo"
echo keep >"$tmp/kept"
ln -s "$tmp/kept" "$tmp/link"
frame() { ctl "{\"op\":\"frame\",\"path\":\"$1\"}"; }
expect fifo "$(frame "$tmp/fifo")" 'is a FIFO'
expect link "$(frame "$tmp/link")" 'is a symbolic link'
expect existing "$(frame "$tmp/kept")" 'is a file'
[ "$(cat "$tmp/kept")" = keep ] || fail "a refused frame changed the file behind the path"
expect fresh "$(frame "$tmp/fresh.png")" '"ok":true'
[ "$(head -c 4 "$tmp/fresh.png" | tail -c 3)" = PNG ] || fail "the fresh frame is not a PNG"
# SIGPIPE is ignored: a peer that goes away costs a write, not the window.
kill -PIPE "$apid"
expect after-sigpipe "$(ctl '{"op":"status","lifecycle":"00000000000000000000000000000000"}')" '"ok":true'
stop_window TERM

# Out of descriptors: a low limit, connections until the window refuses more.
limit=32
start_window exhaust bash -c "ulimit -n $limit && exec \"\$@\"" - \
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
  "$selvane"
wait_for_socket
clients exhaust "$sock" "$apid" "$limit" || fail "descriptor exhaustion"
stop_window INT  # SIGINT is no longer ignored, as it is for a script's background job

# No runtime directory: one line says so.
start_window no_runtime env -u XDG_RUNTIME_DIR "$selvane"
line="selvane: no control socket: XDG_RUNTIME_DIR is not set"
for _ in $(seq 100); do grep -qx "$line" "$tmp/no_runtime.log" 2>/dev/null && break; sleep 0.05; done
grep -qx "$line" "$tmp/no_runtime.log" || fail "no line saying why there is no control socket"
kill "$apid"

# `--ctl` gives up on a socket that never accepts and on one that never answers.
python3 "$here/ctl_clients.py" silent-servers "$tmp/full.sock" "$tmp/quiet.sock" "$tmp/ready" &
pids="$pids $!"
for _ in $(seq 100); do [ -e "$tmp/ready" ] && break; sleep 0.05; done
for case in "full.sock:a connection to" "quiet.sock:an answer from"; do
  path=$tmp/${case%%:*}
  status=0
  "$selvane" --ctl "$path" '{"op":"resources"}' --ctl-timeout 0.5 2>"$tmp/ctl.err" >/dev/null || status=$?
  [ "$status" -ne 0 ] || fail "--ctl to $path succeeded"
  grep -qx "selvane: timed out after 0.5 s waiting for ${case#*:} $path" "$tmp/ctl.err" ||
    fail "--ctl to $path: $(cat "$tmp/ctl.err")"
done
echo "the control socket held up"
exit 0
