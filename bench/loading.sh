#!/usr/bin/env bash
# Loading a large JPEG: our decoder against libjpeg-turbo's own djpeg on the same file, and the
# peak memory of a load against the size of the 32-bit picture.
#   bench/loading.sh [BUILD_DIR]      (default: build-bench, built in release mode if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -x "$build/bench/vexlo_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_GUI=OFF >/dev/null
    cmake --build "$build" --target vexlo_bench vexlo_load_peak
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1680 x 1050 photo, enlarged by djpeg's scaler twice: 3360 x 2100, then 5040 x 3150.
djpeg -scale 16/8 -ppm tests/fixtures/corpus/photos/mate_dune_landscape_1680x1050.jpg >"$work/step.ppm"
cjpeg -quality 90 "$work/step.ppm" >"$work/step.jpg"
djpeg -scale 12/8 -ppm "$work/step.jpg" >"$work/large.ppm"
cjpeg -quality 90 "$work/large.ppm" >"$work/large.jpg"
rm "$work/step.ppm" "$work/step.jpg" "$work/large.ppm"
echo "test picture: $(stat -c %s "$work/large.jpg") bytes"

VEXLO_BENCH_JPEG="$work/large.jpg" "$build/bench/vexlo_bench" --benchmark_filter=LoadJpeg \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
hyperfine --warmup 2 --runs 10 --style basic "djpeg -rgb -outfile /dev/null $work/large.jpg"
"$build/bench/vexlo_load_peak" "$work/large.jpg"
