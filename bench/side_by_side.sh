#!/usr/bin/env bash
# Redraws docs/fitted-dither.png: photo crops of the test corpus (left), converted with the custom
# dither in the classic palette (middle) and with the fitted dither in the colodore palette
# (right), both as a PAL C64 shows them, three times enlarged.
#   bench/side_by_side.sh [BUILD]      BUILD: a build folder with vexlo and vexlo_side_by_side
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
corpus=$root/tests/fixtures/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows=()
for crop in "photos/astronaut_portrait_512x512.jpg 184,172" "photos/mate_dune_landscape_1680x1050.jpg 100,40" \
            "bmp/good/photo_24bit_bottomup_chelsea.bmp 150,60"; do
    read -r file position <<<"$crop"
    name=$(basename "$file" | cut -d_ -f1)
    # The crops at the actual size, with no tone changes.
    "$build/vexlo" convert "$corpus/$file" --preset original --crop "$position" --dither custom \
        --palette classic -o "$work/$name-custom.prg" -q
    "$build/vexlo" convert "$corpus/$file" --preset original --crop "$position" --dither fitted \
        --palette colodore -o "$work/$name-fitted.prg" -q
    [ ${#rows[@]} -eq 0 ] || rows+=(--)
    rows+=("$corpus/$file" "$position" "$work/$name-custom.prg" "$work/$name-fitted.prg")
done
QT_QPA_PLATFORM=offscreen "$build/bench/vexlo_side_by_side" "$root/docs/fitted-dither.png" 3 "${rows[@]}"
echo "docs/fitted-dither.png written"
