#!/usr/bin/env bash
# Vexlo in the browser: installs what is missing, builds the page into build-web/site and serves it
# on http://127.0.0.1:8064 (Ctrl+C stops it). Any static file server can serve that folder.
#   scripts/web.sh           build and serve
#   scripts/web.sh --build   only build
# VEXLO_WERROR=ON in the environment makes warnings errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --web
if [ ! -f build-web/build.ninja ] || [ -n "${VEXLO_WERROR:-}" ]; then
    emcmake cmake -S web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_WERROR="${VEXLO_WERROR:-OFF}" >/dev/null
fi
cmake --build build-web
[ "${1:-}" = "--build" ] && exit 0
echo "Vexlo in the browser: http://127.0.0.1:8064/"
exec python3 -m http.server 8064 --bind 127.0.0.1 --directory build-web/site
