#!/usr/bin/env bash
# Starts the panel program on the default simulated bench.
set -euo pipefail
build=${1:-build}
exec "$build/bin/tarvo_math_demo"
