#!/usr/bin/env bash
# Measures the CPU a running spin3ds costs: runs it on the bundled model under
# a private Xvfb, reads its utime + stime from /proc over a stretch after
# start-up, for the process and for the machine's thread apart from the
# window's, then ends it with SIGTERM and prints its frame counts.
# Usage: tools/measure-cpu.sh [--fullscreen] [build-dir] [seconds] [spin3ds options...]
#   (defaults: build, 10). Without --fullscreen the window keeps its starting
#   size on a 1280x1024 screen; with it, it fills a 1920x1080 screen, which
#   takes a window manager to grant (openbox, started here).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
fullscreen=0
if [ "${1:-}" = --fullscreen ]; then
  fullscreen=1
  shift
fi
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-10}"
shift $(( $# < 2 ? $# : 2 ))
options=(--stats "$@")
screen=1280x1024
if [ "$fullscreen" = 1 ]; then
  screen=1920x1080
  options+=(--fullscreen)
fi
spin3ds="$build/frontends/window/spin3ds"
[ -x "$spin3ds" ] || { echo "no $spin3ds; build the spin3ds target first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 2; }
[ "$fullscreen" = 0 ] || command -v openbox >/dev/null ||
  { echo "--fullscreen needs openbox (apt-get install openbox)" >&2; exit 2; }

display_file="$(mktemp)"
Xvfb -displayfd 1 -noreset -screen 0 "${screen}x24" -nolisten tcp >"$display_file" 2>/dev/null &
xvfb=$!
stderr_file="$(mktemp)"
wm=""
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file" "$stderr_file"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"
if [ "$fullscreen" = 1 ]; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

cd "$root/models/default"
"$spin3ds" "${options[@]}" 2>"$stderr_file" &
pid=$!
ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "$1"; }
# The machine's own thread, by the name it gives itself.
machine_stat() {
  for task in /proc/"$pid"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = spin3ds-pc ] && { echo "$task/stat"; return; }
  done
}
sleep 2  # start-up and the timer's calibration are not the steady state
machine="$(machine_stat)"
t0="$(date +%s.%N)"; c0="$(cpu_ticks "/proc/$pid/stat")"; m0="$(cpu_ticks "$machine")"
sleep "$seconds"
t1="$(date +%s.%N)"; c1="$(cpu_ticks "/proc/$pid/stat")"; m1="$(cpu_ticks "$machine")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
awk -v c0="$c0" -v c1="$c1" -v m0="$m0" -v m1="$m1" -v t0="$t0" -v t1="$t1" -v hz="$ticks_per_second" \
  'BEGIN { printf "spin3ds used %.1f%% of one core over %.1f s, its machine thread %.1f%%\n",
           100 * (c1 - c0) / hz / (t1 - t0), t1 - t0, 100 * (m1 - m0) / hz / (t1 - t0) }'
cat "$stderr_file"
echo "exit code $status"
