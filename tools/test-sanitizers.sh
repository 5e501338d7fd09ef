#!/usr/bin/env bash
# The sanitizer passes, with the flags and options of CMakePresets.json:
# every test built a second time under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan, build-asan), and the window with
# its tests under ThreadSanitizer (preset tsan, build-tsan: only what the
# threaded tests run). Any report fails the test.
# Usage: tools/test-sanitizers.sh [parallel jobs]
set -eu
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
# preset_env PRESET NAME: the environment variable NAME of a test preset.
preset_env() {
  python3 - "$1" "$2" <<'PY'
import json, sys
presets = json.load(open('CMakePresets.json'))['testPresets']
print(next(p for p in presets if p['name'] == sys.argv[1])['environment'][sys.argv[2]])
PY
}
status=0

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
asan=$(preset_env asan ASAN_OPTIONS)
UBSAN_OPTIONS=$(preset_env asan UBSAN_OPTIONS)
export UBSAN_OPTIONS
# The tests that run the SDL window leave the leaks of the system libraries
# it loads (D-Bus, X11, GL drivers unloaded before the check) to the end of
# the process; they run without the leak check, everything else with it.
window='^(WindowTest|Ways/LeaveTest|WindowManager/FullscreenTest|NoDisplay|Signals)\.'
# The web tests run WebAssembly in a browser, which these flags do not reach:
# the normal build's run of them is the whole of it.
web='^web_'
# Each run's log is kept for tools/reliability-report.sh.
# The JUnit files are what tools/test.sh counts.
ASAN_OPTIONS=$asan:detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs" -E "$window|$web" \
  --output-junit "$PWD/build-asan/sanitizers-main.xml" || status=1
cp build-asan/Testing/Temporary/LastTest.log build-asan/sanitizers-main.log
ASAN_OPTIONS=$asan:detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$jobs" -R "$window" \
  --output-junit "$PWD/build-asan/sanitizers-window.xml" || status=1
cp build-asan/Testing/Temporary/LastTest.log build-asan/sanitizers-window.log

# The window's three threads (events, machine, presentation) and the
# machine thread's own tests: the window's tests but the three that compare
# its pictures with the recorder's, whose run of the machine under
# ThreadSanitizer outlasts their patience (the normal and the AddressSanitizer
# builds run them).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs" --output-junit "$PWD/build-tsan/sanitizers-threads.xml" || status=1
cp build-tsan/Testing/Temporary/LastTest.log build-tsan/sanitizers-threads.log
exit $status
