#!/usr/bin/env bash
# Idle processor use of the running panel program, from /proc/<pid>/stat.
# Usage: bench/shell/idle_cpu.sh <build folder> [seconds=10] [window|headless]
# window (default when xvfb-run exists): the Qt window on a virtual display,
# left standing at the selection dialog of the default bench.
# headless: the scripted operator opens the module and then idles in the main loop.
# Goal: well under 1 % of one core.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-10}
mode=${3:-}
if [[ -z "$mode" ]]; then
  command -v xvfb-run >/dev/null && mode=window || mode=headless
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TARVO_STATE_DIR="$work"

case "$mode" in
  window)
    xvfb-run -a "$build/bin/p_tarvo" >"$work/out.txt" 2>&1 &
    ;;
  headless)
    export TARVO_SCRIPT="$here/idle.script"
    env -u DISPLAY -u WAYLAND_DISPLAY "$build/bin/p_tarvo" >"$work/out.txt" 2>&1 &
    ;;
  *) echo "mode must be window or headless" >&2; exit 2 ;;
esac
launcher=$!

# xvfb-run starts the program as a child; find it.
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -n -x p_tarvo -P "$launcher" 2>/dev/null || true)
  [[ -z "$pid" && "$mode" == headless ]] && pid=$launcher
  [[ -z "$pid" ]] && pid=$(pgrep -n -x p_tarvo -s 0 2>/dev/null || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
[[ -n "$pid" ]] || { echo "p_tarvo did not start"; cat "$work/out.txt"; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep 3   # start-up is not idle time
t0=$(ticks "$pid"); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks "$pid"); s1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
kill "$pid" 2>/dev/null || true
wait "$launcher" 2>/dev/null || true
awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$hz" -v m="$mode" \
  'BEGIN { p = 100 * (b - a) / hz / (e - s);
           printf "idle CPU (%s): %.2f %% of one core over %.1f s (goal < 1 %%)\n", m, p, e - s }'
