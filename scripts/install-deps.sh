#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need, if any are missing.
#   scripts/install-deps.sh         everything
#   scripts/install-deps.sh --web   only what building the web page needs (scripts/web.sh)
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libjpeg62-turbo-dev libcli11-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libjpeg-turbo-progs fonts-dejavu-core hyperfine python3
    clang-14 libclang-rt-14-dev
)
# The web page: emscripten builds it, Node runs the module's tests, headless Chromium the page's.
web_packages=(cmake ninja-build emscripten nodejs python3)
if [ "${1:-}" = "--web" ]; then
    packages=("${web_packages[@]}")
else
    packages+=("${web_packages[@]}" chromium)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "Installing: ${missing[*]}"
run_as_root apt-get update -qq
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
