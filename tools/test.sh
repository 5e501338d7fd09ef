#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then builds
# and runs every test again under AddressSanitizer and UBSan (only once the
# first run has passed). Ends with one line counting the tests of every run.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# Each ctest run writes its results here, for the line at the end.
results=("$PWD/build/test-results.xml" "$PWD/build-asan/sanitizers-main.xml"
         "$PWD/build-asan/sanitizers-window.xml")
rm -f "${results[@]}"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "${results[0]}" || status=1
[ $status -ne 0 ] || bash tools/test-sanitizers.sh || status=1
python3 - "${results[@]}" <<'PY'
import os, sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
for path in sys.argv[1:]:
    if os.path.exists(path):
        suite = ET.parse(path).getroot()
        run = {k: int(suite.get(k, 0)) for k in ('tests', 'failures', 'skipped', 'disabled')}
        failed += run['failures']
        skipped += run['skipped'] + run['disabled']
        passed += run['tests'] - run['failures'] - run['skipped'] - run['disabled']
print('%d passed, %d failed, %d skipped' % (passed, failed, skipped))
PY
exit $status
