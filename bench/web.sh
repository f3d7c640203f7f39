#!/usr/bin/env bash
# Speed of the web page in headless Chromium (bench/web_page.mjs): Process in WebAssembly, slider
# to repaint, opening a 6000 x 4000 (24 megapixel) JPEG made from a corpus photo in a temporary
# folder (removed at the end).
#   bench/web.sh [SITE]      SITE defaults to build-web/site (bash scripts/web.sh --build)
# Needs node, npm, chromium, g++, djpeg and cjpeg (libjpeg-turbo-progs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=$(realpath "${1:-$root/build-web/site}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++20 "$root/bench/tools/resize_ppm.cpp" -o "$work/resize_ppm"
djpeg -pnm "$root/tests/fixtures/corpus/photos/mate_dune_landscape_1680x1050.jpg" >"$work/dune.ppm"
"$work/resize_ppm" "$work/dune.ppm" "$work/big.ppm" 6000 4000
cjpeg -quality 90 "$work/big.ppm" >"$work/big_6000x4000.jpg"
(cd "$root" && npm ci --no-audit --no-fund --silent) # playwright-core, as package-lock.json pins it
node "$root/bench/web_page.mjs" "$site" "$work/big_6000x4000.jpg"
