#!/usr/bin/env bash
# Builds every test a second time under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the test) in build-asan and
# runs them all there. Usage: tools/test-sanitizers.sh [parallel jobs]
set -eu
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  >/dev/null
cmake --build build-asan -j"$jobs"
asan=abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests that run the SDL window leave the leaks of the system libraries
# it loads (D-Bus, X11, GL drivers unloaded before the check) to the end of
# the process; they run without the leak check, everything else with it.
window='^(WindowTest|Ways/LeaveTest|WindowManager/FullscreenTest|NoDisplay|Signals)\.'
# The web tests run WebAssembly in a browser, which these flags do not reach:
# the normal build's run of them is the whole of it.
web='^web_'
status=0
# Each run's log is kept for tools/reliability-report.sh.
# The JUnit files are what tools/test.sh counts.
ASAN_OPTIONS=$asan:detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs" -E "$window|$web" \
  --output-junit "$PWD/build-asan/sanitizers-main.xml" || status=1
cp build-asan/Testing/Temporary/LastTest.log build-asan/sanitizers-main.log
ASAN_OPTIONS=$asan:detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$jobs" -R "$window" \
  --output-junit "$PWD/build-asan/sanitizers-window.xml" || status=1
cp build-asan/Testing/Temporary/LastTest.log build-asan/sanitizers-window.log
exit $status
