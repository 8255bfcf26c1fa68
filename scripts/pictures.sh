#!/usr/bin/env bash
# Pictures of every panel for docs/pictures, taken by the program itself under
# tests/shell/pictures.script on the default bench, in a scratch folder.
# Usage: scripts/pictures.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root/examples/tarvopoints.ini" "$scratch/"
(cd "$scratch" && TARVO_STATE_DIR="$scratch" TARVO_CLOCK=virtual QT_QPA_PLATFORM=offscreen \
  TARVO_SCRIPT="$root/tests/shell/pictures.script" "$build/bin/p_tarvo" >/dev/null)
cp "$scratch"/*.png "$root/docs/pictures/"
echo "pictures written to $root/docs/pictures"
