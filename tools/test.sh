#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test (the
# formatting check among them), then the sanitizer passes of
# tools/test-sanitizers.sh (only once the first run has passed): every test
# again under AddressSanitizer and UBSan, and the window's threaded tests
# under ThreadSanitizer. Ends with one line counting the tests of every run,
# and naming the runs that never happened (after a failed first run, every
# sanitizer run).
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# Each ctest run writes its results here, for the line at the end.
results=("$PWD/build/test-results.xml" "$PWD/build-asan/sanitizers-main.xml"
         "$PWD/build-asan/sanitizers-window.xml" "$PWD/build-tsan/sanitizers-threads.xml")
rm -f "${results[@]}"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "${results[0]}" || status=1
[ $status -ne 0 ] || bash tools/test-sanitizers.sh || status=1
python3 - "${results[@]}" <<'PY'
import os, sys
import xml.etree.ElementTree as ET
passes = ['the first run', 'the AddressSanitizer run', "the AddressSanitizer run of the window's tests",
          'the ThreadSanitizer run']
passed = failed = skipped = 0
missing = []
for name, path in zip(passes, sys.argv[1:]):
    if not os.path.exists(path):
        missing.append(name)
    else:
        suite = ET.parse(path).getroot()
        run = {k: int(suite.get(k, 0)) for k in ('tests', 'failures', 'skipped', 'disabled')}
        failed += run['failures']
        skipped += run['skipped'] + run['disabled']
        passed += run['tests'] - run['failures'] - run['skipped'] - run['disabled']
line = '%d passed, %d failed, %d skipped' % (passed, failed, skipped)
if missing:
    line += '; never ran: ' + ', '.join(missing)
print(line)
PY
exit $status
