#!/usr/bin/env bash
# `make run`: opens the window once it exists; until then says so.
set -euo pipefail
build=${1:-build}
if [ -x "$build/src/main/selvane" ]; then
  exec "$build/src/main/selvane"
fi
echo "selvane: the window is not built yet; the repository engine is."
echo "Try: $build/tools/selvane-snapshot [PATH]   (prints what Selvane reads from a repository)"
