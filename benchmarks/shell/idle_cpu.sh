#!/usr/bin/env bash
# Idle processor use of the running panel program, from /proc/<pid>/stat.
# Usage: benchmarks/shell/idle_cpu.sh <build folder> [seconds=10] [window|headless]
#   window (default when xvfb-run exists): the Qt window on a virtual display;
#     xdotool chooses the module in the selection dialog, then the program idles
#     in its main loop (without xdotool it idles in the dialog's loop).
#   headless: the scripted operator opens the module and the program idles
#     waiting for its next action.
# Goal: well under 1 % of one core. Not a test: timing belongs here, not in tests.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-10}
mode=${3:-}
[[ -n "$mode" ]] || { command -v xvfb-run >/dev/null && mode=window || mode=headless; }
here=$(cd "$(dirname "$0")" && pwd)

if [[ "$mode" == window && -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$seconds" window
fi

work=$(mktemp -d)
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
export TARVO_STATE_DIR="$work"
unset TARVO_BENCH

where="main loop"
case "$mode" in
  window)
    unset TARVO_SCRIPT
    "$build/bin/p_tarvo" >"$work/out.txt" 2>&1 &
    pid=$!
    if command -v xdotool >/dev/null; then
      dialog=$(timeout 20 xdotool search --sync --name "Выберите ТАРВО" | head -1)
      # The choose button: 408 from the left, 41 from the top, 103 x 25.
      xdotool mousemove --window "$dialog" 459 53 click 1
    else
      where="selection dialog (no xdotool)"
    fi
    ;;
  headless)
    TARVO_SCRIPT="$here/idle.script" env -u DISPLAY -u WAYLAND_DISPLAY \
      "$build/bin/p_tarvo" >"$work/out.txt" 2>&1 &
    pid=$!
    ;;
  *) echo "mode must be window or headless" >&2; exit 2 ;;
esac

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 3   # start-up is not idle time
kill -0 "$pid" 2>/dev/null || { echo "p_tarvo ended early:"; cat "$work/out.txt"; exit 1; }
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$(getconf CLK_TCK)" -v m="$mode" -v w="$where" \
  'BEGIN { printf "idle CPU (%s, %s): %.2f %% of one core over %.1f s (goal < 1 %%)\n",
           m, w, 100 * (b - a) / hz / (e - s), e - s }'
