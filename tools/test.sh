#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then builds
# and runs every test again under AddressSanitizer and UBSan.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash tools/test-sanitizers.sh
