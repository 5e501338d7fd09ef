#!/usr/bin/env bash
# Checks which folder includes which: the program's modules reach the PC
# only through pc/platform.h and pc/ports.h, hosts reach the virtual PC only
# through pc/virtual/machine.h, and SDL stays in the window front end.
set -eu
cd "${1:-$(dirname "$0")/..}"
status=0

# forbid WHY PATTERN PATH...: no file under PATH includes a header whose
# quoted path matches PATTERN (a Perl regular expression).
forbid() {
  local why=$1 pattern=$2
  shift 2
  local paths=() p
  for p in "$@"; do [ -e "$p" ] && paths+=("$p"); done
  [ ${#paths[@]} -eq 0 ] && return 0
  local hits
  hits=$(grep -rnP --include='*.cpp' --include='*.h' --include='*.S' \
    "^\\s*#\\s*include\\s*\"$pattern" "${paths[@]}" || true)
  if [ -n "$hits" ]; then
    echo "$why:"
    echo "$hits"
    status=1
  fi
}

program=(driver loader render hw pc/platform.h pc/ports.h pc/exit_chain.cpp)
hosts=(frontends tools bench fuzz host convert)

forbid "the program's modules include only each other and the platform headers" \
  '(?!(driver|loader|render|hw)/|pc/platform\.h"|pc/ports\.h")' "${program[@]}"
forbid "the virtual PC includes nothing of the program, the DOS build or the hosts" \
  '(?!pc/virtual/|pc/platform\.h"|pc/ports\.h")' pc/virtual
forbid "the DOS build includes nothing of the virtual PC or the hosts" \
  '(?!pc/dos/|(driver|loader|render|hw)/|pc/platform\.h"|pc/ports\.h")' pc/dos
forbid "hosts reach the virtual PC only through pc/virtual/machine.h" \
  'pc/virtual/(?!machine\.h")' "${hosts[@]}"
forbid "tests outside tests/machine reach the virtual PC only through pc/virtual/machine.h" \
  'pc/virtual/(?!machine\.h")' $(find tests -mindepth 1 -maxdepth 1 -type d ! -name machine)
forbid "the board stays private to pc/virtual" 'pc/virtual/board\.h"' "${hosts[@]}" tests
forbid "front ends reach the conversion only through convert/convert.h" \
  'convert/(?!convert\.h")' frontends
forbid "front ends ask the machine, never call what the program calls" \
  'pc/(platform|ports)\.h"' frontends
forbid "the shared host code knows nothing of the program or the front ends" \
  '(?!host/|pc/virtual/machine\.h")' host
forbid "nothing outside the window and its tests includes the window's files" \
  'frontends/window/' "${program[@]}" pc tools bench fuzz host convert
forbid "nothing but the tests includes the tests' files" \
  'tests/' "${program[@]}" pc frontends tools bench host convert

sdl=$(grep -rlE --include='*.cpp' --include='*.h' '^\s*#\s*include\s*[<"]SDL' . |
  grep -vE '^\./(frontends/window|build[^/]*)/' || true)
if [ -n "$sdl" ]; then
  echo "SDL is included outside frontends/window:"
  echo "$sdl"
  status=1
fi

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
