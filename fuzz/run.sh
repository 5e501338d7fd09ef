#!/usr/bin/env bash
# Fuzzes the loader for DURATION seconds (default 60) with one job: builds the
# target with clang in build-fuzz, writes the seeds made by the 3DS writer,
# keeps the grown corpus in build-fuzz/corpus, and leaves the last statistics
# in build-fuzz/last-run.txt, with one line per run added to fuzz/runs.log
# (which tools/reliability-report.sh sums up). Crashes are written to
# build-fuzz/findings.
set -eu
duration=${1:-60}
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSPIN3DS_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -Wno-error=unused-const-variable" \
  >/dev/null
cmake --build "$build" --target spin3ds-fuzz-loader spin3ds-fuzz-seeds -j2
mkdir -p "$build/seeds" "$build/corpus" "$build/findings"
"$build/fuzz/spin3ds-fuzz-seeds" "$build/seeds"
log=$build/fuzz.log
start=$(date +%s)
set +e
# The seeds' largest file is the limit model of about 20 KB; a little room
# above it lets the fuzzer grow lists past the capacities.
ASAN_OPTIONS=abort_on_error=1:detect_leaks=0 \
"$build/fuzz/spin3ds-fuzz-loader" "$build/corpus" "$build/seeds" \
  -dict="$root/fuzz/3ds.dict" -max_len=24576 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$duration" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" >"$log" 2>&1
status=$?
set -e
end=$(date +%s)
final=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1)
{
  echo "date $(date -u +%Y-%m-%dT%H:%MZ)"
  echo "seconds $((end - start))"
  echo "status $status"
  echo "executions $(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "exec_per_sec $(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  echo "coverage $(echo "$final" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')"
  echo "features $(echo "$final" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')"
  echo "corpus_files $(find "$build/corpus" -type f | wc -l)"
  echo "corpus_bytes $(find "$build/corpus" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')"
  echo "seeds $(find "$build/seeds" -type f | wc -l)"
  echo "findings $(find "$build/findings" -type f | wc -l)"
} >"$build/last-run.txt"
cat "$build/last-run.txt"
# One line per run: the key=value pairs of last-run.txt.
tr ' \n' '= ' <"$build/last-run.txt" | sed 's/ $/\n/' >>"$root/fuzz/runs.log"
exit $status
