#!/usr/bin/env bash
# Builds spin3ds for the browser (WebAssembly, in build-web/site) and serves
# that folder on this machine only, for a look at the page.
# Usage: tools/web.sh [port]                 build, then serve (port 8000)
#        tools/web.sh --build-only [folder]   build only (in folder/site)
set -eu
cd "$(dirname "$0")/.."
build=build-web
serve=1
if [ "${1:-}" = "--build-only" ]; then
  serve=0
  build=${2:-$build}
else
  port=${1:-8000}
  case $port in *[!0-9]* | "") echo "web.sh: the port must be a number" >&2; exit 2 ;; esac
fi
bash tools/install-deps.sh
# Debian's emscripten finds its JavaScript parser there.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S frontends/web -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8
[ $serve -eq 1 ] || exit 0
echo "spin3ds: open http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$build/site" "$port"
