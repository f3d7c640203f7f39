#!/usr/bin/env bash
# A batch of 60 photos made from the corpus photos at six sizes up to 4000 pixels wide, converted
# to .prg with --jobs 1 and --jobs 2: pictures per second, the speed-up, and the share of the work
# spent loading (JPEG decoding), converting and saving as vexlo's own --json timing reports it. The photos are made in a
# temporary folder, removed at the end.
#   bench/batch.sh [VEXLO] [RUNS] [-- extra convert options]   VEXLO defaults to build/vexlo, RUNS to 3
#   e.g. bench/batch.sh build/vexlo 3 -- --fit cover
# The .prg files go to a folder in the temporary folder, or to $BATCH_OUT when set (e.g. /dev/shm
# to leave out the cost of syncing each saved file to disk).
# Also the floor of any fit: djpeg -scale 1/8 of every photo, one after the other.
# Needs hyperfine, djpeg and cjpeg (libjpeg-turbo-progs), g++ and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexlo=$(realpath "${1:-$root/build/vexlo}")
runs=${2:-3}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
extra=("$@")
corpus=$root/tests/fixtures/corpus
work=$(mktemp -d)
out=$(mktemp -d "${BATCH_OUT:-$work}/vexlo-batch-XXXXXX")
trap 'rm -rf "$work" "$out"' EXIT

g++ -O2 -std=c++20 "$root/bench/tools/resize_ppm.cpp" -o "$work/resize_ppm"
mkdir "$work/photos"
sources=(photos/astronaut_portrait_512x512.jpg photos/cameraman_grey_512x512.jpg
         photos/hubble_deep_field_1000x872.jpg photos/mate_dune_landscape_1680x1050.jpg
         jpeg/baseline_jfif_420_coffee.jpg)
sizes=(640x427 1024x683 1600x1067 2400x1600 3200x2133 4000x2667)
for source in "${sources[@]}"; do
    name=$(basename "$source" .jpg)
    djpeg -rgb -pnm "$corpus/$source" >"$work/source.ppm" # greyscale photos too
    for size in "${sizes[@]}"; do
        "$work/resize_ppm" "$work/source.ppm" "$work/resized.ppm" "${size%x*}" "${size#*x}"
        for quality in 85 95; do
            cjpeg -quality "$quality" "$work/resized.ppm" >"$work/photos/${name}_${size}_q$quality.jpg"
        done
    done
done
rm -f "$work/source.ppm" "$work/resized.ppm"
count=$(ls "$work/photos" | wc -l)
megabytes=$(du -sm "$work/photos" | cut -f1)

photos=("$work"/photos/*)
# hyperfine -N runs the command without a shell: the photos are listed one by one.
batch() { echo "$vexlo convert ${photos[*]} --out-dir $out --prg --quiet --jobs $1 ${extra[*]}"; }
hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$work/times.json" \
    -n "jobs 1" "$(batch 1)" -n "jobs 2" "$(batch 2)" >/dev/null
# The floor of any --fit: reading every file's coded data once, as `djpeg -scale 1/8` does (one
# process per photo, CPU time summed).
floor=$(python3 - "${photos[@]}" <<'PYTHON'
import resource, subprocess, sys
def cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
start = cpu()
for photo in sys.argv[1:]:
    subprocess.run(["djpeg", "-scale", "1/8", "-outfile", "/dev/null", photo], check=True)
print(f"{cpu() - start:.2f}")
PYTHON
)
# One more serial run for vexlo's own split of the time, against that run's wall time.
start=$EPOCHREALTIME
$vexlo convert "${photos[@]}" --out-dir "$out" --prg --jobs 1 --json "${extra[@]}" >"$work/report.jsonl"
end=$EPOCHREALTIME

echo "batch: $count photos ($megabytes MB of JPEG, 640 to 4000 pixels wide), options: ${extra[*]:-(none)}, output: $out"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
echo "  decoding floor: djpeg -scale 1/8 of every photo takes $floor s of CPU"
python3 - "$work/times.json" "$work/report.jsonl" "$count" "$start" "$end" <<'PYTHON'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
reports = [json.loads(line) for line in open(sys.argv[2])]
count = int(sys.argv[3])
serial, parallel = results["jobs 1"]["median"], results["jobs 2"]["median"]
for name, seconds in (("--jobs 1", serial), ("--jobs 2", parallel)):
    print(f"  {name}: {seconds:6.2f} s median, {count / seconds:6.1f} pictures per second")
print(f"  speed-up of --jobs 2: {serial / parallel:.2f}")
load = sum(r["timing"]["load"] for r in reports)
process = sum(r["timing"]["process"] for r in reports)
write = sum(r["timing"]["write"] for r in reports)
work = load + process + write
whole = (float(sys.argv[5]) - float(sys.argv[4])) * 1000
# The saver thread writes while the next pictures convert, so the shares are of the work done
# (summed over the threads), not of the wall time.
print(f"  one --jobs 1 run with --json, {whole / 1000:.2f} s wall, {work / 1000:.2f} s of work: "
      f"loading (JPEG decoding) {load / work:5.1%}, conversion {process / work:5.1%}, saving {write / work:5.1%}")
PYTHON
