#!/usr/bin/env bash
# Checks a Debian package made by scripts/package.sh (for CI): lintian finds no error, the
# AppStream metadata and the desktop entry validate, and the programs unpacked with dpkg -x into
# a temporary root find their libraries, their picture module and their files.
#   packaging/check-package.sh build-package/vexlo-converter_VERSION_amd64.deb
set -euo pipefail
deb=$(realpath "${1:?usage: packaging/check-package.sh PACKAGE.deb}")
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
version=$(dpkg-deb -f "$deb" Version)
failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

echo "== lintian"
# CI runs as root, which lintian advises against on stderr.
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian reports errors"

dpkg-deb -x "$deb" "$root"
usr=$root/usr

echo "== appstreamcli validate"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml || fail "AppStream metadata"
echo "== desktop-file-validate"
desktop-file-validate "$usr/share/applications/vexlo-converter.desktop" && echo "vexlo-converter.desktop: ok" ||
    fail "desktop entry"

echo "== unpacked files"
"$usr/bin/vexlo" --version | grep -qx "vexlo $version" || fail "vexlo --version does not say $version"
"$usr/bin/vexlo" --version
# The unpacked vexlo loads its picture module from the unpacked tree: a BMP in, a PNG out.
"$usr/bin/vexlo" convert "$here/tests/fixtures/corpus/bmp/good/pal4rle.bmp" --quiet \
    --png-final "$root/check.png" -o "$root/check.prg" || fail "vexlo convert with the picture module"
[ "$(stat -c %s "$root/check.prg" 2>/dev/null)" = 30722 ] || fail "no .prg of 30722 bytes"
module=$(find "$usr/lib" -name libvexlo-imaging.so)
for program in "$usr/bin/vexlo" "$usr/bin/vexlo-converter" "$module"; do
    if [ ! -f "$program" ] || ldd "$program" | grep -q 'not found'; then fail "${program:-the module}: missing or its libraries not found"; fi
done
# Each icon of the theme is a PNG of its size: the header's width and height, big-endian at 16.
for size in 16 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/vexlo-converter.png
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}' || true)
    [ "$dimensions" = "${size}x${size}" ] || fail "${icon#"$root"} is not a ${size}x${size} PNG (${dimensions:-missing})"
done
grep -qx 'Icon=vexlo-converter' "$usr/share/applications/vexlo-converter.desktop" || fail "desktop entry's icon"
grep -qx 'Exec=vexlo-converter %f' "$usr/share/applications/vexlo-converter.desktop" || fail "desktop entry's file argument"
for page in vexlo vexlo-converter; do
    zcat "$usr/share/man/man1/$page.1.gz" | groff -z -wall -man || fail "manual page $page"
done
bash -n "$usr/share/bash-completion/completions/vexlo" || fail "bash completion"
# The version stands in files of its own besides CMakeLists.txt: each must have moved with it.
changelog_version=$(zcat "$usr/share/doc/vexlo-converter/changelog.gz" | sed -n '1s/.*(\(.*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "changelog's last entry is $changelog_version, the package $version"
grep -q "<release version=\"$version\"" "$usr"/share/metainfo/*.metainfo.xml || fail "no AppStream release $version"
for page in vexlo vexlo-converter; do
    zcat "$usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"$page $version\"" || fail "manual page $page is not of $version"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends lacks Qt"
dpkg-deb -f "$deb" Depends | grep -q fonts-liberation2 || fail "Depends lacks the window's font"

size=$(stat -c %s "$deb")
echo "$(basename "$deb"): $((size / 1024)) KiB, $(dpkg-deb -c "$deb" | grep -vc '/$') files," \
    "installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
[ "$failures" = 0 ] || exit 1
echo "package: all checks passed"
