#!/usr/bin/env bash
# A running window under a private Xvfb answers control-socket requests: a
# commit made through the socket shows up in git log; malformed and oversized
# requests get error answers and the connection stays usable.
set -euo pipefail
selvane=$1
source "$(dirname "$0")/../xvfb.sh"
require Xvfb git python3
repo=$tmp/repo
make_repo "$repo"
start_xvfb
mkdir -m 700 "$tmp/run"
HOME=$tmp XDG_RUNTIME_DIR=$tmp/run SELVANE_REPO=$repo "$selvane" >"$tmp/app.log" 2>&1 &
apid=$!
pids="$pids $apid"
sock=$tmp/run/selvane-$apid.sock
for _ in $(seq 200); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || { echo "no control socket at $sock" >&2; cat "$tmp/app.log" >&2; exit 1; }
[ "$(stat -c %a "$sock")" = 600 ] || { echo "socket mode is $(stat -c %a "$sock")" >&2; exit 1; }

ctl() { "$selvane" --ctl "$sock" "$1"; }
expect() {  # expect NAME ANSWER PATTERN
  case "$2" in *$3*) ;; *) echo "$1: unexpected answer: $2" >&2; exit 1 ;; esac
}
expect resources "$(ctl '{"op":"resources"}')" '"ok":true'
expect stage "$(ctl '{"op":"press","id":"git.changes.stage-all:Unstaged"}')" '"ok":true'
repo_hex=$(printf '%s/' "$repo" | od -An -tx1 | tr -d ' \n')
expect commit "$(ctl "{\"op\":\"invoke\",\"resource\":\"selvane.repo:$repo_hex\",\"action\":\"commit\",\"args\":{\"value\":\"Through the socket\"}}")" '"ok":true'
[ "$(git -C "$repo" log -1 --format=%s)" = "Through the socket" ] || { echo "the commit is not in git log" >&2; exit 1; }
expect unknown "$(ctl '{"op":"dance"}')" 'unknown op'

# One connection: a malformed line, an oversized line, then a good request.
python3 - "$sock" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
f = s.makefile("rwb")
def ask(line):
    f.write(line + b"\n"); f.flush()
    return f.readline().decode()
a = ask(b"{broken")
assert '"ok":false' in a, a
a = ask(b'{"op":"press","id":"' + b"x" * (1 << 20 + 1) + b'"}')
assert "longer than 1 MiB" in a, a
a = ask(b'{"op":"resources"}')
assert '"ok":true' in a, a
PY
echo "the window answered its control socket"
exit 0
