#!/usr/bin/env bash
# Builds spin3ds and spin3ds-convert and shows the bundled model turning in
# a window. It runs in the folder it was started from, so that F12's
# screenshots land there; a --model given here takes the bundled model's
# place.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
(cd "$root" && bash tools/install-deps.sh)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The converter too, which the README's example runs.
cmake --build "$root/build" -j"$(nproc)" --target spin3ds spin3ds-convert
model=(--model "$root/models/default/OBJMODEL.3DS")
for arg in "$@"; do
  case $arg in --model | --model=*) model=() ;; esac
done
exec "$root/build/frontends/window/spin3ds" "${model[@]}" "$@"
