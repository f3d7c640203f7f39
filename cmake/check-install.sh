#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks that every file the install rules promise
# is there (for CI). The window's files are expected when the build has the window.
#   cmake/check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: cmake/check-install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
expected=(bin/vexlo "${libdir:-lib}/vexlo/libvexlo-imaging.so" share/man/man1/vexlo.1.gz
    share/bash-completion/completions/vexlo share/doc/vexlo-converter/copyright
    share/doc/vexlo-converter/changelog.gz)
if grep -q '^VEXLO_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" && [ -e "$build/window/vexlo-converter" ]; then
    expected+=(bin/vexlo-converter share/man/man1/vexlo-converter.1.gz
        share/applications/vexlo-converter.desktop share/metainfo/io.github.vexlo.converter.metainfo.xml)
    for size in 16 32 48 64 128 256; do
        expected+=("share/icons/hicolor/${size}x${size}/apps/vexlo-converter.png")
    done
fi
missing=0
for file in "${expected[@]}"; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: $file" >&2
        missing=1
    fi
done
[ -x "$prefix/bin/vexlo" ] && "$prefix/bin/vexlo" --version >/dev/null
# The installed vexlo finds its picture module: a BMP in, a PNG out.
here=$(cd "$(dirname "$0")/.." && pwd)
"$prefix/bin/vexlo" convert "$here/tests/fixtures/corpus/bmp/good/pal4rle.bmp" --quiet \
    --png-final "$prefix/check.png" -o "$prefix/check.prg"
[ -s "$prefix/check.png" ] && [ -s "$prefix/check.prg" ]
if [ -f "$prefix/share/applications/vexlo-converter.desktop" ] && command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/vexlo-converter.desktop"
fi
if command -v groff >/dev/null; then
    for page in "$prefix"/share/man/man1/*.1.gz; do
        zcat "$page" | groff -z -wall -man
    done
fi
[ "$missing" = 0 ] || exit 1
echo "install: ${#expected[@]} files in place"
