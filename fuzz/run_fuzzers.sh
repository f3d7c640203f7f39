#!/usr/bin/env bash
# Builds the libFuzzer programs with clang 14 in build-fuzz/ and runs both targets side by side,
# niced, each on one core, seeded with the test pictures.
#   fuzz/run_fuzzers.sh [SECONDS]      default 1200 per target
# Working corpora: build-fuzz/corpus/<target>/, finds: build-fuzz/finds/<target>/, logs:
# build-fuzz/logs/<target>.log. Each log ends with libFuzzer's totals (runs, cov, ft).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1200}
build=build-fuzz
targets=(picture_loading process)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXLO_BUILD_FUZZERS=ON -DVEXLO_BUILD_GUI=OFF -DVEXLO_BUILD_BENCH=OFF -DVEXLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]/#/vexlo_fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/finds/$target" "$build/logs"
    # The first folder takes what the fuzzer learns; the seeds and the kept finds are read only.
    folders=("$build/corpus/$target" tests/fixtures/corpus)
    if [ -d "fuzz/regressions/$target" ]; then folders+=("fuzz/regressions/$target"); fi
    # A Process run costs far more than a decode: keep its inputs small, the crop needs no more.
    limits=()
    if [ "$target" = process ]; then limits=(-max_len=65536); fi
    nice -n 10 "$build/fuzz/vexlo_fuzz_$target" "${folders[@]}" "${limits[@]}" -max_total_time="$seconds" \
        -timeout=25 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$build/finds/$target/" >"$build/logs/$target.log" 2>&1 &
done
status=0
wait -n || status=1
wait -n || status=1
for target in "${targets[@]}"; do
    echo "== $target"
    grep -E '^#[0-9]+ +DONE|^Done|stat::number_of_executed_units|^SUMMARY|ERROR:' "$build/logs/$target.log" || true
    ls "$build/finds/$target"
done
exit $status
