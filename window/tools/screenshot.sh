#!/usr/bin/env bash
# Redraws docs/screenshot.png: the main window at 2x zoom after opening a corpus photo, moving the
# crop onto the face and processing it with the default options, on a virtual X screen (xvfb-run),
# or without one on Qt's offscreen platform (the window's contents, no frame).
#   window/tools/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-window-tools}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vexlo_window_screenshot -j "$(nproc)"
arguments=(tests/fixtures/corpus/photos/astronaut_portrait_512x512.jpg docs/screenshot.png -190 -30 2)
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$build/window/vexlo_window_screenshot" "${arguments[@]}"
else
    QT_QPA_PLATFORM=offscreen "$build/window/vexlo_window_screenshot" "${arguments[@]}"
fi
echo "docs/screenshot.png written"
