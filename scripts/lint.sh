#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over every source the build in $1 compiles, $2 at
# a time; the fuzz targets build only in their clang tree and are left to it.
# Exits non-zero on any finding, and says what is missing when it cannot run.
set -uo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.." || exit 2

if ! command -v clang-tidy >/dev/null; then
  echo "lint: clang-tidy is missing (Debian package clang-tidy; scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint: $build/compile_commands.json is missing; configure and build first (make build)" >&2
  exit 2
fi

count=$(git ls-files '*.cpp' ':!:fuzz/' | wc -l)
# clang-tidy counts the compiler's warnings it hid; only findings are shown.
git ls-files -z '*.cpp' ':!:fuzz/' | xargs -0 -n 4 -P "$jobs" clang-tidy -p "$build" --quiet 2>&1 |
  grep -v -E '^[0-9]+ warnings? generated\.$'
status=${PIPESTATUS[1]}
if [[ $status -ne 0 ]]; then
  echo "lint: findings in the $count files checked" >&2
  exit 1
fi
echo "lint: $count files checked, no findings"
