#!/usr/bin/env bash
# `make run`: opens the window on the repository of the working directory (or
# SELVANE_REPO, or the sample with SELVANE_SAMPLE=1). Without a display it
# renders the named screenshots of the sample into the build folder instead.
set -euo pipefail
build=${1:-build}
selvane="$build/src/main/selvane"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$selvane"
fi
echo "selvane: no display (DISPLAY and WAYLAND_DISPLAY are unset); rendering the screenshots instead"
mkdir -p "$build/shots"
for shot in changes split history branches commit discard empty; do
  for theme in light dark; do
    out="$build/shots/$shot-$theme.png"
    env -u SELVANE_REPO "$selvane" --screenshot "$shot" --theme "$theme" --out "$out" 2>/dev/null
    echo "  $out"
  done
done
env -u SELVANE_REPO "$selvane" --shots-narrow "$build/shots/narrow.png" 2>/dev/null | sed 's/^/  /'
