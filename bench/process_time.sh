#!/usr/bin/env bash
# Whole-process wall times of single `vexlo convert` runs to .prg, medians of hyperfine runs: the
# 600 x 400 JPEG of the test corpus, and a 4000 x 2667 JPEG made from a corpus photo in a
# temporary folder (removed at the end).
#   bench/process_time.sh [VEXLO] [RUNS]      VEXLO defaults to build/vexlo, RUNS to 40
# Needs hyperfine, djpeg and cjpeg (libjpeg-turbo-progs), g++ and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexlo=$(realpath "${1:-$root/build/vexlo}")
runs=${2:-40}
corpus=$root/tests/fixtures/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++20 "$root/bench/tools/resize_ppm.cpp" -o "$work/resize_ppm"
djpeg -pnm "$corpus/photos/mate_dune_landscape_1680x1050.jpg" >"$work/dune.ppm"
"$work/resize_ppm" "$work/dune.ppm" "$work/big.ppm" 4000 2667
cjpeg -quality 90 "$work/big.ppm" >"$work/big_4000x2667.jpg"
small=$corpus/jpeg/baseline_jfif_420_coffee.jpg
big=$work/big_4000x2667.jpg

# Outputs go to the temporary folder (on disk: each save is synced) and, for comparison, to
# memory (/dev/shm), where the sync costs nothing.
memory=/dev/shm
[ -d "$memory" ] && [ -w "$memory" ] || memory=$work
convert() { echo "$vexlo convert $1 -o $2 --quiet ${*:3}"; }
hyperfine -N --warmup 5 --runs "$runs" --style basic --export-json "$work/times.json" \
    -n "600x400, crop 0,0" "$(convert "$small" "$work/a.prg")" \
    -n "600x400, crop 0,0, output in memory" "$(convert "$small" "$memory/vexlo-bench-a.prg")" \
    -n "600x400, crop center" "$(convert "$small" "$work/a.prg" --crop center)" \
    -n "4000x2667, crop 0,0" "$(convert "$big" "$work/b.prg")" \
    -n "4000x2667, crop center" "$(convert "$big" "$work/b.prg" --crop center)" \
    -n "4000x2667, crop center, --full-decode" "$(convert "$big" "$work/b.prg" --crop center --full-decode)" \
    -n "4000x2667, --fit cover" "$(convert "$big" "$work/b.prg" --fit cover)" \
    -n "vexlo --version (start-up alone)" "$vexlo --version" >/dev/null
rm -f "$memory/vexlo-bench-a.prg"

echo "median wall time of the whole process ($runs runs each; load average: $(cut -d' ' -f1-3 /proc/loadavg))"
python3 - "$work/times.json" <<'PYTHON'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(f"  {result['median'] * 1000:7.1f} ms  (user {result['user'] * 1000:5.1f} ms, "
          f"system {result['system'] * 1000:5.1f} ms)  {result['command']}")
PYTHON
