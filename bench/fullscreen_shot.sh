#!/usr/bin/env bash
# Shows full-screen pictures on the emulated PAL C64 (../shared/tools/c64-shot, when it is there)
# and checks every pixel of the 320 x 200 display window against what our model of the VIC-II
# says the .prg shows: random video banks, each shot on several frames, plain and packed; then a
# slideshow disk with a full-screen and an overlay picture, run from the emulated drive, where
# each must show exactly at some time (loading takes a minute or two of C64 time, about 2 minutes
# of this script).
#   bench/fullscreen_shot.sh [BUILD]      BUILD: a build folder with bench/vexlo_c64_shot_check
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
shot=${C64_SHOT:-$root/../shared/tools/c64-shot}
if [ ! -x "$shot" ]; then
    echo "c64-shot not found ($shot): nothing checked"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check=$build/bench/vexlo_c64_shot_check
cd "$work"
status=0
for seed in 1 2 3; do
    "$check" random "random-$seed.prg" "$seed"
    "$check" pack "random-$seed.prg" "packed-$seed.prg"
    for seconds in 4 5.37; do
        for file in "random-$seed.prg" "packed-$seed.prg"; do
            "$shot" "$file" shot.png "$seconds" >/dev/null
            echo -n "$file: "
            QT_QPA_PLATFORM=offscreen "$check" compare "random-$seed.prg" shot.png || status=1
        done
    done
done

# The disk: each picture 40 s; shots every 20 s of C64 time from 80 s on.
"$check" disk mixed.d64 40 random-1.prg "$root/tests/fixtures/golden/astronaut-ordered2/out.prg"
cp "$root/tests/fixtures/golden/astronaut-ordered2/out.prg" overlay.prg
seen_full=0 seen_overlay=0
for seconds in $(seq 80 20 300); do
    "$shot" mixed.d64 shot.png "$seconds" >/dev/null
    QT_QPA_PLATFORM=offscreen "$check" compare random-1.prg shot.png >/dev/null && seen_full=1
    QT_QPA_PLATFORM=offscreen "$check" compare overlay.prg shot.png >/dev/null && seen_overlay=1
done
echo "slideshow disk: full-screen picture shown exactly: $seen_full, overlay picture: $seen_overlay"
[ $seen_full = 1 ] && [ $seen_overlay = 1 ] || status=1
exit $status
