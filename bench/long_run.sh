#!/usr/bin/env bash
# The long run: the configurator on the emulated keyboard, its window shown with an animating
# effect, on a private X server with jwm, while the program watch switches the profile every
# few seconds; resident memory and open descriptors are sampled from /proc after every switch.
#   bench/long_run.sh [MINUTES=30] [SWITCH_SECONDS=3] [BUILD=build]
# The samples go to BUILD/long-run.csv; the start and end figures and the trend are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
switch_s=${2:-3}
build=${3:-build}
ninja -C "$build" long_run brimvale-z472 window_tool window_tool_b >/dev/null
exec "$build/tests/reliability/faults/long_run" "$build/brimvale-z472" \
  "$build/tests/platform/window_tool" "$build/tests/platform/window_tool_b" \
  --seconds $((minutes * 60)) --switch-ms $((switch_s * 1000)) --csv "$build/long-run.csv"
