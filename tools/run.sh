#!/usr/bin/env bash
# Builds spin3ds and shows the bundled model turning in a window.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target spin3ds
cd models/default
exec ../../build/frontends/window/spin3ds "$@"
