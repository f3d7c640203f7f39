#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              release build in build-test/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
# The release run also builds the web page (build-web/) and runs its tests in Node and headless
# Chromium (through playwright-core, which npm ci installs into node_modules/), comparing its files
# with this build's vexlo. VEXLO_WERROR=ON in the environment makes warnings errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-test
options=(-DCMAKE_BUILD_TYPE=Release -DVEXLO_WERROR="${VEXLO_WERROR:-OFF}")
if [ "${1:-}" = "--sanitize" ]; then
    build=build-asan
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_SANITIZE=ON -DVEXLO_BUILD_BENCH=OFF
             -DVEXLO_WERROR="${VEXLO_WERROR:-OFF}")
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ "$build" = build-test ]; then
    bash scripts/web.sh --build
    npm ci --no-audit --no-fund # the page tests' driver, as package-lock.json pins it
    ctest --test-dir build-web --output-on-failure -j "$(nproc)"
fi
