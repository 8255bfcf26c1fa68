#!/usr/bin/env bash
# Starts the panel program on the default simulated bench: its window when there
# is a display, otherwise the unattended demonstration in the terminal.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)

# The program reads tarvopoints.ini from and writes its protocol into the
# working folder; keep both out of the source tree.
rundir="$build/run"
mkdir -p "$rundir"
[[ -f "$rundir/tarvopoints.ini" || ! -f "$repo/examples/tarvopoints.ini" ]] \
  || cp "$repo/examples/tarvopoints.ini" "$rundir/"
cd "$rundir"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: running the unattended demonstration instead of the window."
  export TARVO_SCRIPT="${TARVO_SCRIPT:-$build/bin/unattended.script}"
fi
exec "$build/bin/p_tarvo"
