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
[[ -f "$rundir/tarvopoints.ini" ]] || cp "$repo/examples/tarvopoints.ini" "$rundir/"
cd "$rundir"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: running the unattended demonstration instead of the window."
  export TARVO_SCRIPT="${TARVO_SCRIPT:-$build/bin/unattended.script}"
  # A fresh module every time, so the demonstration shows the whole job; and
  # simulated time, so hours of settling and integration take seconds.
  export TARVO_STATE_DIR="${TARVO_STATE_DIR:-$rundir/demo-state}"
  rm -rf "$rundir/demo-state"
  export TARVO_CLOCK="${TARVO_CLOCK:-virtual}"
fi
exec "$build/bin/p_tarvo"
