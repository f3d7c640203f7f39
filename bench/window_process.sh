#!/usr/bin/env bash
# Wall time of a whole Process with the default options, driven through Button1Click of a shown
# main window on the offscreen platform, repaints included (the aim: under 150 ms).
#   bench/window_process.sh [build folder] [picture] [runs] [best]   (best: window, Open, Best picture)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-window-tools}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vexlo_window_process_bench -j "$(nproc)"
QT_QPA_PLATFORM=offscreen "$build/window/vexlo_window_process_bench" "${@:2}"
