#!/usr/bin/env bash
# Remakes docs/spin.gif, the README's animation: one whole 512-frame cycle of
# the bundled model, recorded headless, without the blank start-up frames.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target spin3ds-record
mkdir -p docs
cd models/default
../../build/frontends/record/spin3ds-record --frames 517 --skip 5 --gif ../../docs/spin.gif
