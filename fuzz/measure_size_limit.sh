#!/usr/bin/env bash
# Opens small files whose headers declare WIDTH x HEIGHT pixels (default 65000 x 65000) and shows
# the time to the error and the peak memory of each run, from the program and from /usr/bin/time.
#   fuzz/measure_size_limit.sh [BUILD_FOLDER] [WIDTH] [HEIGHT]     default build-test
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
width=${2:-65000}
height=${3:-65000}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target vexlo_size_limit_check >/dev/null
check="$build/fuzz/vexlo_size_limit_check"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for file in $("$check" write "$folder" "$width" "$height"); do
    echo "== $(basename "$file") ($(stat -c %s "$file") bytes)"
    /usr/bin/time -v "$check" open "$file" 2>"$folder/time.txt" || true
    grep -E 'Maximum resident|Elapsed' "$folder/time.txt" | sed 's/^\s*/  /'
done
