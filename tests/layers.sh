#!/usr/bin/env bash
# Checks the include rules that the build's staged headers cannot express:
# every quoted include names a path from the repository root (or a file
# beside the includer), which only the folder's allow-list may reach; the
# program's modules and the DOS build include only freestanding system
# headers; and each outside library is included only where it is linked.
# Usage: layers.sh [repository root]
set -eu
cd "${1:-$(dirname "$0")/..}"
status=0

# Every include line of the tree's C++ and assembly sources, as
# file:line:text, the build folders left out.
includes=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.S' \
  '^\s*#\s*include\s*[<"]' driver loader render hw pc host frontends tools bench fuzz tests || true)

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

# A path with . or .. in it reaches past the staged headers into any folder.
report "an include names a path from the repository root, never a relative one" \
  "$(grep -E '#\s*include\s*"([^"]*/)?\.\.?/' <<<"$includes" || true)"

# allow FOLDER PATTERN [EXCEPT]: under FOLDER (a folder or a file), every
# quoted include but those of the file EXCEPT is a file beside the includer
# or matches PATTERN (an extended regular expression for the whole path).
allow() {
  local folder=$1 pattern=$2 except=${3:-} line file path hits=""
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    case $file in "$folder" | "$folder"/*) ;; *) continue ;; esac
    [ "$file" = "$except" ] && continue
    [[ $line =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    path=${BASH_REMATCH[1]}
    [[ $path != */* && -e $(dirname "$file")/$path ]] && continue
    [[ $path =~ ^($pattern)$ ]] || hits+="$line"$'\n'
  done <<<"$includes"
  report "$folder includes only ${pattern//|/, }" "${hits%$'\n'}"
}

modules='(driver|loader|render|hw)/[^/]+\.h|render/i386/[^/]+\.h'
platform='pc/platform\.h|pc/ports\.h|pc/screen\.h'
face='pc/virtual/machine\.h|driver/program\.h'
inspect='pc/virtual/inspect\.h'
makers='tools/(3ds_writer|modelgen)/[^/]+\.h'

# The program and the machines under it.
for m in driver loader render hw pc/platform.h pc/ports.h pc/screen.h pc/exit_chain.cpp; do
  allow "$m" "$modules|$platform"
done
allow pc/virtual "pc/virtual/[^/]+\.h|$platform"
allow pc/dos "pc/dos/[^/]+\.h|$modules|$platform"
# The hosts: the shared host code knows nothing of the program or the machine;
# front ends and the recorder see the machine's host face and the program's
# entry, and of the conversion only its face, convert/convert.h.
allow host 'host/[^/]+\.h'
# The page converts in its own worker, so it compiles the fitting and the
# check (no import library, no fork) into a module of its own.
front_may="frontends/[^/]+/[^/]+\.h|host/[^/]+\.h|convert/convert\.h|$face"
allow frontends/web/convert_main.cpp "$front_may|convert/(fit|mesh|verify)\.h"
allow frontends "$front_may" frontends/web/convert_main.cpp
allow tools/record "tools/record/[^/]+\.h|convert/convert\.h|host/[^/]+\.h|pc/platform\.h|$face"
allow tools/convert "tools/convert/[^/]+\.h|convert/convert\.h|host/[^/]+\.h|$makers|$face"
# The conversion itself runs the program's loader on the machine.
allow convert "convert/[^/]+\.h|$makers|$modules|pc/platform\.h|$face"
allow tools/3ds_writer 'tools/3ds_writer/[^/]+\.h'
allow tools/modelgen "$makers"
# Benchmarks and the fuzzer run the program's parts, the benchmarks on the
# inspection face; the DOS frame counters are built with the DOS build.
allow bench "bench/[^/]+\.h|pc/dos/[^/]+\.h|$makers|$modules|$platform|$face|$inspect"
allow fuzz "fuzz/[^/]+\.h|convert/declared\.h|$makers|$modules|$platform|$face"
# Tests see everything above the machine's devices, which only its own tests
# see one by one.
tests_may="tests/[^/]+/[^/]+\.h|tools/[^/]+/[^/]+\.h|convert/[^/]+\.h|host/[^/]+\.h|frontends/window/[^/]+\.h|$modules|$platform|$face|$inspect"
allow tests/machine "$tests_may|pc/virtual/(clock|pit|vga)\.h"
for t in tests/*/; do
  [ "$t" = tests/machine/ ] || allow "${t%/}" "$tests_may"
done

# System headers: the program's modules and the DOS build are freestanding.
freestanding='stddef\.h|stdint\.h|limits\.h|float\.h|stdarg\.h|stdbool\.h'
report "the program's modules and the DOS build include only freestanding system headers" \
  "$(grep -E '^(driver|loader|render|hw|pc/dos|pc/platform\.h|pc/ports\.h|pc/exit_chain\.cpp)[/:]' <<<"$includes" |
    grep -E '#\s*include\s*<' | grep -vE "<($freestanding)>" || true)"

# library PATTERN FOLDER...: headers whose <path> matches PATTERN only there.
library() {
  local pattern=$1 hits
  shift
  local where
  where=$(printf '%s|' "$@")
  hits=$(grep -E "#\\s*include\\s*<($pattern)" <<<"$includes" | grep -vE "^(${where%|})/" || true)
  report "<$pattern...> is included only in $*" "$hits"
}
library 'SDL' frontends/window
library 'CLI/' host frontends/window tools
library 'gif_lib\.h' host tests
library 'assimp/|meshoptimizer\.h' convert
library 'nlohmann/' tools/record tests
library 'benchmark/|GL/' bench
library 'emscripten' frontends/web
library 'gtest/|gmock/|X11/|png\.h' tests

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
