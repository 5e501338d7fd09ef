#!/usr/bin/env bash
# Remakes docs/reliability.md: runs the robustness tests (sweeps, machine
# faults, signals) from the build folder given (default build), and adds the
# fuzzing runs of fuzz/runs.log (per target) and the last sanitizer run in build-asan.
# Usage: tools/reliability-report.sh [build folder]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target test_robustness spin3ds -j"$(nproc)" >/dev/null 2>&1 ||
  cmake --build "$build" --target test_robustness -j"$(nproc)" >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/tests/test_robustness" --gtest_output=json:"$json" >/dev/null 2>&1 || true
python3 - "$json" fuzz/runs.log build-asan/sanitizers-main.log build-asan/sanitizers-window.log >docs/reliability.md <<'PY'
import json, os, re, sys, datetime

report, runs_log = sys.argv[1:3]
asan_logs = [p for p in sys.argv[3:5] if os.path.exists(p)]
data = json.load(open(report))
tests = {}
props = {}
for suite in data["testsuites"]:
    for t in suite["testsuite"]:
        name = suite["name"] + "." + t["name"]
        tests[name] = ("failures" not in t) and t.get("result") != "SKIPPED" and t.get("status") == "RUN"
        if t.get("result") == "SKIPPED":
            tests[name] = None
        for k, v in t.items():
            if k.startswith("cases_") or k.startswith("signals_"):
                props[k] = int(v)

def result(prefix):
    chosen = [v for k, v in tests.items() if k.startswith(prefix)]
    if not chosen: return "not run"
    if any(v is None for v in chosen): return "skipped (needs Xvfb and the window)"
    bad = chosen.count(False)
    return "all ended as expected" if bad == 0 else f"{bad} of {len(chosen)} tests failed"

rows = [
    ("Every prefix of the valid models (every byte; the two capacity models every byte of their first 1 KB and last 600 bytes, every 13th between)",
     props.get("cases_prefixes", 0), "Sweep.EveryPrefix"),
    ("Every chunk length set to 0, 1, 5, 6, its value - 1 and + 1, past the end of the file, 7FFFFFFFh, the largest that does not wrap, FFFFFFFFh",
     props.get("cases_lengths", 0), "Sweep.EveryChunkLength"),
    ("Every vertex and face count set to 0, 1, 7FFFh, 8000h, FFFFh and the capacities and one more",
     props.get("cases_counts", 0), "Sweep.EveryListCount"),
    ("Coordinates set to NaN (both signs), plus and minus infinity, the smallest denormals, the largest floats, the range edges",
     props.get("cases_coordinates", 0), "Sweep.EveryCoordinate"),
    ("Every face index set to n - 1, n, n + 1, 7FFFh, FFFFh (n the vertex count), in every mesh order of the models",
     props.get("cases_indices", 0), "Sweep.EveryFaceIndex"),
    ("Run-time error during calibration, in the timer handler's retrace wait, mid-pass, between RemoveTimer and RemoveKeyboard",
     sum(1 for k in tests if k.startswith("Moments/RunTimeError")), "Moments/RunTimeError"),
    ("Run-time error at every interrupt point from the Esc release to the end",
     props.get("cases_shutdown_points", 0), "RunTimeErrorAtShutDown"),
    ("The model file goes bad after each number of reads, for every small model", "every read", "HostReadErrors"),
    ("Esc pressed without release, released without press, two releases in one pass; floods of 5000 random key bytes",
     6, "Keys"),
    ("SIGINT and SIGTERM to the spin3ds window: half at random moments of its start-up, half at random moments of its first half second of animation",
     props.get("cases_signals", 0), "Signals"),
]

out = []
out.append("# Reliability\n")
out.append("What spin3ds has been put through on hostile input and machine faults, and what happened. "
           "Made by `tools/reliability-report.sh`; do not edit by hand.\n")
out.append("Every file case is compared with a second, plainly written reading of the loader's rules "
           "(tests/robustness/reference.cpp): it must end with the same one line, or load the same mesh, "
           "with exit code 0 and the display untouched. Every machine fault must leave the contract report "
           "all true: vectors 8 and 9, the PIT rate, text mode, balanced end-of-interrupts, interrupts on.\n")
out.append("## Sweeps and faults\n")
out.append("| What was tried | Cases | What happened |")
out.append("|---|---|---|")
for what, n, prefix in rows:
    out.append(f"| {what} | {n} | {result(prefix)} |")
if "signals_shut_down" in props:
    out.append(f"\nOf the signal runs, {props['signals_shut_down']} ended through the program's shut-down with exit code 0 "
               f"and {props.get('signals_died_before_handlers', 0)} came during start-up before spin3ds had set up its signal handlers "
               "and ended it by the signal's own action, before the virtual PC had started; "
               f"{props.get('signals_stopped_in_start_up', 0)} came during start-up and were stopped by spin3ds, "
               "the program not having ended within spin3ds's patience after Esc.")

out.append("\n## Fuzzing\n")
out.append("`fuzz/run.sh SECONDS [TARGET...]`: libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, "
           "one job a target, each target in turn.\n")
runs = []
if os.path.exists(runs_log):
    for line in open(runs_log):
        kv = dict(p.split("=", 1) for p in line.split() if "=" in p)
        if kv: runs.append(kv)
def number(v):
    return int(str(v).lstrip("~") or 0)
targets = [
    ("loader", "The loader",
     "The bytes as OBJMODEL.3DS on the virtual PC; every accepted model is also drawn for four passes "
     "from orientations taken from its bytes. Seeds from the 3DS writer, a dictionary of chunk ids.",
     "Coverage counts the edges reached in the program's own modules and the harness "
     "(the sanitizers' report paths, which never run, are among the edges not reached; so are the "
     "timer and keyboard handlers, which the fuzzer does not install)."),
    ("declared", "The converter's declared-size checks",
     "The checks the converter makes in its own process, before the isolated reader, of what a mesh file "
     "declares against what it holds (PLY headers and records, binary STL counts, ASCII STL and OBJ ends, "
     "3DS and GLB lengths); the first byte of an input chooses the format. Seeds made by code: ASCII and "
     "binary PLY (one with its face lists counted in doubles), ASCII and binary STL, OBJ, 3DS and GLB.",
     "Coverage counts the edges reached in the conversion library."),
]
for key, title, what, coverage in targets:
    chosen = [r for r in runs if r.get("target", "loader") == key]
    out.append(f"### {title}\n")
    out.append(what + "\n")
    if not chosen:
        out.append("No runs recorded yet.")
        continue
    out.append("| Date | Seconds | Executions | Exec/s | Coverage (edges) | Features | Corpus files | Findings |")
    out.append("|---|---|---|---|---|---|---|---|")
    for r in chosen:
        out.append(f"| {r.get('date','')} | {r.get('seconds','')} | {r.get('executions','')} | {r.get('exec_per_sec','')} | "
                   f"{r.get('coverage','')} | {r.get('features','')} | {r.get('corpus_files','')} | {r.get('findings','')} |")
    total = sum(number(r.get("seconds", 0)) for r in chosen)
    execs = sum(number(r.get("executions", 0)) for r in chosen)
    found = sum(number(r.get("findings", 0)) for r in chosen)
    about = "about " if any(str(r.get("executions", "")).startswith("~") for r in chosen) else ""
    verdict = "no finding" if found == 0 else f"{found} findings"
    out.append(f"\nIn all: {total / 3600:.2f} hours of fuzzing, {about}{execs} executions, {verdict}. "
               + coverage + " A figure marked ~ was read from the progress lines, the final one having been lost.")

out.append("\n## Sanitizer build\n")
if asan_logs:
    text = "".join(open(p, errors="replace").read() for p in asan_logs)
    passed = len(re.findall(r'^Test Passed\.', text, re.M))
    failed = len(re.findall(r'^Test Failed\.', text, re.M))
    when = datetime.datetime.utcfromtimestamp(max(os.path.getmtime(p) for p in asan_logs)).strftime("%Y-%m-%d %H:%M UTC")
    out.append(f"`tools/test-sanitizers.sh` (every test built with -fsanitize=address,undefined "
               f"-fno-sanitize-recover=all; leak checks on, except in the tests of the SDL window), "
               f"last run {when}: {passed} passed, {failed} failed.")
else:
    out.append("`tools/test-sanitizers.sh` has not been run in this tree.")

out.append("\n## Findings and their fixes\n")
out.append("| Found by | What | Fix |")
out.append("|---|---|---|")
for row in open("docs/reliability-findings.txt"):
    row = row.strip()
    if row and not row.startswith("#"):
        out.append("| " + " | ".join(c.strip() for c in row.split("|")) + " |")
print("\n".join(out))
PY
echo "docs/reliability.md written"
