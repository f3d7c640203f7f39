#!/usr/bin/env bash
# Builds the Debian package of Vexlo Converter: a release build, then `cpack -G DEB` in it.
#   scripts/package.sh              a build without tests or benchmarks in build-package/
#   scripts/package.sh BUILD_DIR    a release build in BUILD_DIR, new or existing (CI: build-test)
# The build is configured for /usr, the package's prefix: `cmake --install BUILD_DIR` without
# --prefix would install there.
# Writes BUILD_DIR/vexlo-converter_VERSION_amd64.deb and prints its name; install it with
# `sudo apt install ./BUILD_DIR/vexlo-converter_VERSION_amd64.deb`. VEXLO_WERROR=ON in the
# environment makes warnings errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --packaging

build=${1:-build-package}
options=(-DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_GUI=ON -DCMAKE_INSTALL_PREFIX=/usr
         -DVEXLO_WERROR="${VEXLO_WERROR:-OFF}")
if [ $# -eq 0 ]; then
    options+=(-DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
rm -f "$build"/vexlo-converter_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/vexlo-converter_*.deb
