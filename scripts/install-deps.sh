#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need, if any are missing.
#   scripts/install-deps.sh               what building and testing need (the web page's tests too)
#   scripts/install-deps.sh --web         only what building the web page needs (scripts/web.sh)
#   scripts/install-deps.sh --packaging   also what making and checking the Debian package need
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libjpeg62-turbo-dev libcli11-dev nlohmann-json3-dev libstb-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libjpeg-turbo-progs fonts-dejavu-core hyperfine python3 bash-completion
    # The font sets the window's layout is tested under (tests/CMakeLists.txt).
    fonts-liberation2 fonts-urw-base35
    clang-14 libclang-rt-14-dev clang-format-14
    cc1541
)
# The web page: emscripten builds it (with stb_image_write.h, the PNG encoder vexlo uses too), Node
# runs the module's tests, headless Chromium the page's (driven by playwright-core from npm).
web_packages=(cmake ninja-build emscripten libstb-dev nodejs python3)
if [ "${1:-}" = "--web" ]; then
    packages=("${web_packages[@]}")
else
    packages+=("${web_packages[@]}" chromium)
    # npm installs the page tests' driver (package.json); a Node from elsewhere brings its own npm.
    command -v npm >/dev/null || packages+=(npm)
fi
if [ "${1:-}" = "--packaging" ]; then
    # cpack's Depends line (dpkg-shlibdeps, file) and the package's checks.
    packages+=(dpkg-dev file lintian appstream desktop-file-utils)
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
