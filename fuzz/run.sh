#!/usr/bin/env bash
# Fuzzes for DURATION seconds (default 60) each target named (default both:
# loader, the program's 3DS loader on the virtual PC; declared, the
# converter's checks of what a mesh file declares), one job each, one after
# the other: builds them with clang in build-fuzz, writes the seeds made by
# code, keeps each grown corpus in build-fuzz/corpus-TARGET (the loader's in
# build-fuzz/corpus), and leaves the last statistics in
# build-fuzz/last-run-TARGET.txt, with one line per run added to
# fuzz/runs.log (which tools/reliability-report.sh sums up). Crashes are
# written to build-fuzz/findings-TARGET.
# Usage: fuzz/run.sh [DURATION] [loader|declared]...
set -eu
duration=${1:-60}
shift || true
targets=${*:-loader declared}
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSPIN3DS_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -Wno-error=unused-const-variable" \
  >/dev/null
cmake --build "$build" --target spin3ds-fuzz-seeds \
  $(for t in $targets; do echo "spin3ds-fuzz-$t"; done) -j2

status=0
for target in $targets; do
  case $target in
  loader)
    corpus=$build/corpus seeds=$build/seeds findings=$build/findings
    seed_args=
    # The seeds' largest file is the limit model of about 20 KB; a little
    # room above it lets the fuzzer grow lists past the capacities.
    options=(-dict="$root/fuzz/3ds.dict" -max_len=24576)
    ;;
  declared)
    corpus=$build/corpus-declared seeds=$build/seeds-declared findings=$build/findings-declared
    seed_args=--declared
    # The largest seed is an ASCII STL of some 13 KB.
    options=(-max_len=16384)
    ;;
  *)
    echo "fuzz/run.sh: no target $target (loader, declared)" >&2
    exit 2
    ;;
  esac
  mkdir -p "$seeds" "$corpus" "$findings"
  "$build/fuzz/spin3ds-fuzz-seeds" $seed_args "$seeds"
  log=$build/fuzz-$target.log
  start=$(date +%s)
  set +e
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=0 \
  "$build/fuzz/spin3ds-fuzz-$target" "$corpus" "$seeds" "${options[@]}" \
    -timeout=10 -rss_limit_mb=2048 -max_total_time="$duration" -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1
  run_status=$?
  set -e
  [ $run_status -eq 0 ] || status=$run_status
  end=$(date +%s)
  final=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1)
  last=$build/last-run-$target.txt
  {
    echo "target $target"
    echo "date $(date -u +%Y-%m-%dT%H:%MZ)"
    echo "seconds $((end - start))"
    echo "status $run_status"
    echo "executions $(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "exec_per_sec $(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    echo "coverage $(echo "$final" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')"
    echo "features $(echo "$final" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')"
    echo "corpus_files $(find "$corpus" -type f | wc -l)"
    echo "corpus_bytes $(find "$corpus" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')"
    echo "seeds $(find "$seeds" -type f | wc -l)"
    echo "findings $(find "$findings" -type f | wc -l)"
  } >"$last"
  cat "$last"
  # One line per run: the key=value pairs of its statistics.
  tr ' \n' '= ' <"$last" | sed 's/ $/\n/' >>"$root/fuzz/runs.log"
done
exit $status
