#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each:
#   fuzz/run.sh BUILD_DIR SECONDS [target...]
# Seeds: the checked-in corpus of the target plus the project's own examples.
# What the fuzzer learns stays in BUILD_DIR/corpus; a finding is kept in
# BUILD_DIR/findings and ends the run with a failure.
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
shift 2
source=$(cd "$(dirname "$0")/.." && pwd)

# Seed folders of each target, beside fuzz/corpus/<target>.
seeds_of() {
  case $1 in
    points) echo "$source/examples" ;;
    bench_file) echo "$source/sim/benches" "$source"/tests/*/benches ;;
    panel_file) echo "$source/panel/resources" ;;
    script) echo "$source/examples" ;;
    *) ;;
  esac
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(points bench_file panel_file script cp1251 math discovery)

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  program="$build/bin/fuzz_$target"
  [ -x "$program" ] || { echo "fuzz: $program is not built" >&2; exit 1; }
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/findings/$target.log"
  # shellcheck disable=SC2046
  if ! (cd "$build/bin" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          -artifact_prefix="$build/findings/$target-" \
          "$work" "$source/fuzz/corpus/$target" $(seeds_of "$target")) >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target found a fault (input kept in $build/findings/)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target: ${runs:-?} runs in ${seconds} s, no finding"
done
