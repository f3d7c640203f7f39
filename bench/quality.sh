#!/usr/bin/env bash
# Picture quality of every dither mode in every palette over photo crops of the test corpus: each
# conversion's .prg shown as a PAL C64 shows it (colodore colours, read back from the video bank)
# and compared with the crop by `vexlo compare` (mean CIEDE2000, blurred alike in linear light;
# lower is closer) at sigma 1, 0.5 and 2.
#   bench/quality.sh [VEXLO] [MODES] [PALETTES] [SETS]
#       VEXLO defaults to build/vexlo; MODES to "custom ordered1 ordered2 none fitted";
#       PALETTES to "classic colodore pepto"; SETS to "project unseen fresh"
#   BOUND=1 bench/quality.sh ...   also the closest any picture can come to each crop (the mean
#       CIEDE2000 distance of the blurred crop from the colodore palette's hull; a few minutes more,
#       needs bench/vexlo_hull_bound beside VEXLO)
# The project's crops are the reference conversions' windows (without their tone settings) and the
# centre of every picture in tests/fixtures/corpus/photos; the unseen ones were not looked at while
# the fitted dither was first tuned; the fresh ones (corners of the same photos, away from every
# other crop) were chosen before its second tuning and not looked at during it. Needs python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexlo=$(realpath "${1:-$root/build/vexlo}")
modes=${2:-custom ordered1 ordered2 none fitted}
palettes=${3:-classic colodore pepto}
sets=${4:-project unseen fresh}
corpus=$root/tests/fixtures/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

crops="
project astronaut-golden  photos/astronaut_portrait_512x512.jpg 100,120
project cameraman-golden  photos/cameraman_grey_512x512.jpg 180,60
project dune-golden       photos/mate_dune_landscape_1680x1050.jpg 800,500
project emblem-golden     photos/debian_emblem_red_flat_24bit_256x256.bmp 50,40
project tiles-golden      photos/pekka_tiles_pixelart_8bit_320x480.bmp 40,200
project astronaut-centre  photos/astronaut_portrait_512x512.jpg center
project cameraman-centre  photos/cameraman_grey_512x512.jpg center
project dune-centre       photos/mate_dune_landscape_1680x1050.jpg center
project emblem-centre     photos/debian_emblem_red_flat_24bit_256x256.bmp center
project horse-centre      photos/horse_silhouette_1bit_400x328.bmp center
project hubble-centre     photos/hubble_deep_field_1000x872.jpg center
project tiles-centre      photos/pekka_tiles_pixelart_8bit_320x480.bmp center
unseen  coffee-centre     jpeg/baseline_jfif_420_coffee.jpg center
unseen  coffee-left       jpeg/baseline_jfif_420_coffee.jpg 20,200
unseen  cat-eye           bmp/good/photo_24bit_bottomup_chelsea.bmp 150,60
unseen  cat-nose          bmp/good/photo_24bit_bottomup_chelsea.bmp 300,120
unseen  dune-sky          photos/mate_dune_landscape_1680x1050.jpg 100,40
unseen  dune-grass        photos/mate_dune_landscape_1680x1050.jpg 1400,800
unseen  astronaut-badge   photos/astronaut_portrait_512x512.jpg 300,300
unseen  hubble-corner     photos/hubble_deep_field_1000x872.jpg 700,100
unseen  cameraman-coat    photos/cameraman_grey_512x512.jpg 300,260
fresh   astronaut-top     photos/astronaut_portrait_512x512.jpg 368,0
fresh   astronaut-bottom  photos/astronaut_portrait_512x512.jpg 0,344
fresh   coffee-top        jpeg/baseline_jfif_420_coffee.jpg 456,0
fresh   coffee-bottom     jpeg/baseline_jfif_420_coffee.jpg 456,232
fresh   cat-left          bmp/good/photo_24bit_bottomup_chelsea.bmp 0,132
fresh   dune-top          photos/mate_dune_landscape_1680x1050.jpg 1536,0
fresh   dune-bottom       photos/mate_dune_landscape_1680x1050.jpg 0,882
fresh   cameraman-top     photos/cameraman_grey_512x512.jpg 368,0
"

scores=$work/scores.tsv
bounds=$work/bounds.tsv
touch "$bounds"
hull_bound=$(dirname "$vexlo")/bench/vexlo_hull_bound
if [ "${BOUND:-0}" = 1 ] && [ ! -x "$hull_bound" ]; then
    echo "BOUND=1 needs $hull_bound (a build with the benchmarks)" >&2
    exit 1
fi
while read -r set name file crop; do
    [ -n "$set" ] || continue
    [[ " $sets " == *" $set "* ]] || continue
    if [ "${BOUND:-0}" = 1 ]; then
        echo "$set	$name	$("$hull_bound" "$corpus/$file" "$crop" | awk '{print $4}')" >>"$bounds"
    fi
    for mode in $modes; do
        for palette in $palettes; do
            prg=$work/$name-$mode-$palette.prg
            # At the actual size, as compare takes the crop, and with no tone changes.
            "$vexlo" convert "$corpus/$file" --preset original --crop "$crop" --dither "$mode" \
                --palette "$palette" -o "$prg" -q
            line="$set	$name	$mode	$palette"
            for sigma in 1 0.5 2; do
                score=$("$vexlo" compare "$corpus/$file" "$prg" --crop "$crop" --palette colodore --sigma "$sigma" \
                        --json | python3 -c 'import json, sys; print("%.4f" % json.load(sys.stdin)["mean_delta_e"])')
                line="$line	$score"
            done
            echo "$line" >>"$scores"
        done
    done
done <<<"$crops"

python3 - "$scores" "$bounds" <<'PYTHON'
import collections, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
table = collections.defaultdict(list)
per_crop = {}
for crop_set, name, mode, palette, s1, s05, s2 in rows:
    table[(mode, palette, crop_set)].append((float(s1), float(s05), float(s2)))
    per_crop[(name, mode, palette)] = float(s1)
modes = list(dict.fromkeys(r[2] for r in rows))
palettes = list(dict.fromkeys(r[3] for r in rows))
sets = list(dict.fromkeys(r[0] for r in rows))

def mean(values):
    return sum(values) / len(values)

print("Mean CIEDE2000 against the crop, each .prg shown in colodore colours (lower is closer)")
header = f"{'mode':9} {'palette':9}"
for crop_set in sets:
    count = len(table[(modes[0], palettes[0], crop_set)])
    header += f" | {crop_set + ' (' + str(count) + ')':^22}"
print(header)
print(f"{'':19}" + " | sigma 1  0.5      2  " * len(sets))
for mode in modes:
    for palette in palettes:
        line = f"{mode:9} {palette:9}"
        for crop_set in sets:
            values = table[(mode, palette, crop_set)]
            line += " | " + "  ".join(f"{mean([v[i] for v in values]):6.2f}" for i in range(3)) + " "
        print(line)

best = ("fitted", "colodore")
if best[0] in modes and best[1] in palettes and "custom" in modes:
    print()
    print("Per crop at sigma 1: fitted colodore against custom (the best of its palettes)")
    names = list(dict.fromkeys(r[1] for r in rows))
    worse = []
    for name in names:
        custom = min(per_crop[(name, "custom", p)] for p in palettes)
        fitted = per_crop[(name, *best)]
        print(f"  {name:18} fitted {fitted:6.2f}   custom {custom:6.2f}   ratio {fitted / custom if custom else 0:5.2f}")
        if fitted > custom:
            worse.append(name)
    print("  fitted is worse than custom on: " + (", ".join(worse) if worse else "no crop"))

bounds = [line.rstrip("\n").split("\t") for line in open(sys.argv[2])]
if bounds:
    print()
    print("The closest any picture can come (mean distance of the blurred crop from the palette's hull)")
    for crop_set in sets:
        values = [float(b) for s, _, b in bounds if s == crop_set]
        line = f"  {crop_set:8} bound {mean(values):5.2f}"
        if best[0] in modes and best[1] in palettes:
            fitted = mean([v[0] for v in table[(*best, crop_set)]])
            line += f"   fitted colodore {fitted:5.2f}, {fitted - mean(values):5.2f} above it"
        print(line)
PYTHON
