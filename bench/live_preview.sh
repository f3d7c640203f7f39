#!/usr/bin/env bash
# Latency of the Live preview through the window on the offscreen platform: from a slider's change
# to the final preview painted, on a 4000 x 2667 photo at the "Fill" size (the aims: p95 under 16 ms
# for the default dither, under 33 ms, two frames, for fitted).
#   bench/live_preview.sh [build folder] [changes] [dither] [palette]   (vexlo's names)
#   bench/live_preview.sh build-window-tools 200 fitted colodore
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-window-tools}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vexlo_live_preview_bench -j "$(nproc)"
QT_QPA_PLATFORM=offscreen "$build/window/vexlo_live_preview_bench" "${@:2}"
