#!/usr/bin/env bash
# Fitting large photos. A 6000 x 4000 and a 4000 x 2667 JPEG are made from a corpus photo in a
# temporary folder (removed at the end), then:
#  1. `vexlo convert PHOTO --fit cover -o OUT.prg` against `djpeg -scale 1/8 -outfile /dev/null PHOTO`,
#     the floor of any fit (reading the file's coded data once), as whole processes in pairs: each
#     pair runs both back to back (in turn which first), so that a busy machine slows both alike.
#     The medians of each and the median of the per-pair ratios, of wall time and of CPU time
#     (user + system, which a busy machine disturbs less).
#  2. Within one process (vexlo_bench), for each photo: the fit alone (whole, and only the centred
#     window as vexlo decodes it) against the decode at 1/8 alone, and the window's picture size
#     change until the crop is drawn (PictureSizeChange): the first change after Open, which
#     decodes at the reduced scale, and a later one, which only scales.
#   bench/fit.sh [VEXLO] [PAIRS] [OTHER_VEXLO...]
# VEXLO defaults to build/vexlo (its vexlo_bench, if built, beside it in bench/), PAIRS to 30.
# OTHER_VEXLO: more programs timed the same way in the same pairs (e.g. an older build).
# The .prg files go to /dev/shm when it is there (saving syncs each file, a cost of the disk), else
# to the temporary folder. Needs djpeg and cjpeg (libjpeg-turbo-progs), g++ and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexlo=$(realpath "${1:-$root/build/vexlo}")
pairs=${2:-30}
others=()
for other in "${@:3}"; do others+=("$(realpath "$other")"); done
work=$(mktemp -d)
out=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && out=$(mktemp -d /dev/shm/vexlo-fit-XXXXXX)
trap 'rm -rf "$work" "$out"' EXIT

g++ -O2 -std=c++20 "$root/bench/tools/resize_ppm.cpp" -o "$work/resize_ppm"
djpeg -pnm "$root/tests/fixtures/corpus/photos/mate_dune_landscape_1680x1050.jpg" >"$work/dune.ppm"
photos=()
for size in 6000x4000 4000x2667; do
    "$work/resize_ppm" "$work/dune.ppm" "$work/big.ppm" "${size%x*}" "${size#*x}"
    cjpeg -quality 90 "$work/big.ppm" >"$work/photo_$size.jpg"
    photos+=("$work/photo_$size.jpg")
done
rm -f "$work/dune.ppm" "$work/big.ppm"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc), output: $out"
python3 - "$pairs" "$out" "$vexlo" "${#others[@]}" "${others[@]}" "${photos[@]}" <<'PYTHON'
import os, statistics, subprocess, sys, time

pairs, out, vexlo, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
others = sys.argv[5:5 + count]
photos = sys.argv[5 + count:]

def run(command):
    """Wall and CPU seconds of one whole process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}: {process.stderr.read().decode()}")
    return wall, usage.ru_utime + usage.ru_stime

for photo in photos:
    name = os.path.basename(photo)
    commands = {"djpeg -scale 1/8": ["djpeg", "-scale", "1/8", "-outfile", "/dev/null", photo]}
    for program in [vexlo] + others:
        commands[program] = [program, "convert", photo, "--fit", "cover", "-o", f"{out}/fit.prg", "--quiet"]
    names = list(commands)
    for command in commands.values():  # warm the page cache and the programs
        run(command)
    times = {n: [] for n in names}
    for i in range(pairs):
        order = names if i % 2 == 0 else names[::-1]
        for n in order:
            times[n].append(run(commands[n]))
    print(f"{name} ({os.path.getsize(photo) / 1e6:.1f} MB), {pairs} pairs, medians:")
    base = times[names[0]]
    for n in names:
        wall = statistics.median(t[0] for t in times[n]) * 1000
        cpu = statistics.median(t[1] for t in times[n]) * 1000
        line = f"  {wall:7.1f} ms wall, {cpu:6.1f} ms CPU"
        if n != names[0]:
            wall_ratio = statistics.median(t[0] / b[0] for t, b in zip(times[n], base))
            cpu_ratio = statistics.median(t[1] / b[1] for t, b in zip(times[n], base))
            line += f"   x {wall_ratio:4.2f} wall, x {cpu_ratio:4.2f} CPU of djpeg in the same pair"
        print(f"{line}   {n if n == names[0] else n + ' convert --fit cover'}")
PYTHON

bench=$(dirname "$vexlo")/bench/vexlo_bench
if [ -x "$bench" ]; then
    for photo in "${photos[@]}"; do
        echo "${photo##*/} within one process (vexlo_bench, medians of 5): the fit alone (the whole picture, and"
        echo "just the centred window, as vexlo decodes it) against the decode at 1/8 alone, and the window's"
        echo "picture size change until the crop is drawn"
        VEXLO_BENCH_JPEG="$photo" "$bench" --benchmark_filter='FitCover|DecodeJpegAtOneEighth|PictureSizeChange' \
            --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_median "
    done
else
    echo "(no $bench: build the target vexlo_bench for the fit within the process and the picture size change)"
fi
