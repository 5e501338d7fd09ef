#!/usr/bin/env bash
# Checks the include rules that the build's staged headers cannot express,
# for every folder of the tree that holds C++ or assembly sources: each such
# folder has an allow line below, and a folder without one fails the check.
# Every quoted include names a path from the repository root (or a file
# beside the includer, or in its own folder), which only the folder's
# allow line may reach; the program's modules and the DOS build include only
# freestanding system headers; every other system header is the C or C++
# standard library, POSIX, or an outside library included only where it is
# linked.
# Usage: layers.sh [repository root]
set -eu
cd "${1:-$(dirname "$0")/..}"
status=0

# Every C++ and assembly source of the tree but the build folders and the
# page's npm packages, as ./-less paths.
sources=$(find . \( -path './build*' -o -name .git -o -name node_modules -o -name __pycache__ \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \
  -o -name '*.S' \) -print | sed 's|^\./||' | sort)
# Their include lines, as file:line:text.
directives=$(xargs -r grep -nE '^\s*#\s*(include|include_next|import)\b' /dev/null <<<"$sources" || true)
includes=$(grep -E '#\s*include\s*[<"]' <<<"$directives" || true)

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

# A header named by a macro, or found by include_next or import, escapes the
# checks below.
report "an include names its header as \"path\" or <path>, with #include" \
  "$(grep -vE '#\s*include\s*[<"]' <<<"$directives" || true)"

# A path with . or .. in it reaches past the staged headers into any folder.
report "an include names a path from the repository root, never a relative one" \
  "$(grep -E '#\s*include\s*"([^"]*/)?\.\.?/' <<<"$includes" || true)"

# allow FOLDER PATTERN: in FOLDER (its own files, not its subfolders', which
# have lines of their own), every quoted include is a file of the includer's
# own folder or matches PATTERN (an extended regular expression for the whole
# path). Each folder takes one line; a file with a line of its own (given
# before its folder's) keeps to that one alone.
covered=" "
allow() {
  local folder=$1 pattern=$2 only="" own_lines=$covered line file path hits=""
  covered+="$1 "
  [ -f "$1" ] && folder=${1%/*} only=$1
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    [ "${file%/*}" = "$folder" ] || continue
    # A file's line takes only that file; a folder's leaves out the files
    # with lines of their own.
    if [ -n "$only" ]; then [ "$file" = "$only" ] || continue
    elif [[ $own_lines == *" $file "* ]]; then continue; fi
    [[ $line =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    path=${BASH_REMATCH[1]}
    [[ $path != */* && -e $folder/$path ]] && continue
    [ "${path%/*}" = "$folder" ] && continue
    [[ $path =~ ^($pattern)$ ]] || hits+="$line"$'\n'
  done <<<"$includes"
  report "$1 includes only its own folder's headers${pattern:+ and ${pattern//|/, }}" \
    "${hits%$'\n'}"
}

modules='(driver|loader|render|hw)/[^/]+\.h|render/i386/[^/]+\.h'
platform='pc/platform\.h|pc/ports\.h|pc/screen\.h'
face='pc/virtual/machine\.h|driver/program\.h'
inspect='pc/virtual/inspect\.h'
makers='tools/(3ds_writer|modelgen)/[^/]+\.h'

# The program and the machines under it (pc/ itself holds the platform's
# headers and the termination chain).
for m in driver loader render render/i386 hw pc; do
  allow "$m" "$modules|$platform"
done
allow pc/virtual "$platform"
allow pc/dos "$modules|$platform"
allow pc/dos/checker "pc/dos/[^/]+\.h|$modules|$platform"
# The hosts: the shared host code knows nothing of the program or the machine;
# front ends and the recorder see the machine's host face and the program's
# entry, and of the conversion only its face, convert/convert.h.
allow host 'pc/screen\.h'
allow frontends/window "host/[^/]+\.h|frontends/run/[^/]+\.h|convert/convert\.h|$face"
# The page converts in its own worker, so it compiles the declared-size
# checks, the fitting and the loader's judgement (no import library, no fork)
# into a module of its own; its messages are made printable as the tools'.
allow frontends/web/page_fit.cpp "host/[^/]+\.h|convert/(convert|declared|pipeline|printable|shown|verify)\.h|$face"
allow frontends/web "host/[^/]+\.h|frontends/run/[^/]+\.h|convert/(convert|printable)\.h|$face"
# The run layer under every front end knows none of them.
allow frontends/run "convert/convert\.h|$face"
allow frontends/record "frontends/run/[^/]+\.h|convert/convert\.h|host/[^/]+\.h|pc/platform\.h|$face"
allow frontends/convert "convert/convert\.h|host/[^/]+\.h|$makers|$face"
# The conversion itself runs the program's loader on the machine.
allow convert "$makers|$modules|pc/platform\.h|$face"
allow tools/3ds_writer ''
allow tools/modelgen "$makers"
# Benchmarks and the fuzzer run the program's parts, the benchmarks on the
# inspection face; the DOS frame counters are built with the DOS build.
allow bench/conversion.cpp "convert/(import|pipeline)\.h|$makers"
allow bench "pc/dos/[^/]+\.h|$makers|$modules|$platform|$face|$inspect"
allow fuzz "convert/declared\.h|$makers|$modules|$platform|$face"
# Tests see everything above the machine's devices, which only its own tests
# see one by one.
tests_may="tests/[^/]+/[^/]+\.h|tools/[^/]+/[^/]+\.h|frontends/(record|run)/[^/]+\.h|convert/[^/]+\.h|host/[^/]+\.h|frontends/window/[^/]+\.h|frontends/web/page_fit\.h|$modules|$platform|$face|$inspect"
allow tests/machine "$tests_may|pc/virtual/(clock|pit|vga)\.h"
for t in tests/*/; do
  [ "$t" = tests/machine/ ] || allow "${t%/}" "$tests_may"
done
allow tests/dos/i386 "$tests_may"

# A folder that no line above names is a layer nobody has drawn.
report "a folder with sources has no allow line in tests/layers.sh" \
  "$(while IFS= read -r file; do
      [[ $covered == *" ${file%/*} "* ]] || echo "$file"
    done <<<"$sources")"

# System headers: the program's modules and the DOS build are freestanding.
freestanding='stddef\.h|stdint\.h|limits\.h|float\.h|stdarg\.h|stdbool\.h'
report "the program's modules and the DOS build include only freestanding system headers" \
  "$(grep -E '^(driver|loader|render|render/i386|hw|pc|pc/dos|pc/dos/checker)/[^/]+:' <<<"$includes" |
    grep -E '#\s*include\s*<' | grep -vE "<($freestanding)>" || true)"

# library PATTERN FOLDER...: headers whose <path> matches PATTERN only in
# those folders and theirs.
libraries=""
library() {
  local pattern=$1 hits
  shift
  libraries+="|$pattern"
  local where
  where=$(printf '%s|' "$@")
  hits=$(grep -E "#\\s*include\\s*<($pattern)" <<<"$includes" | grep -vE "^(${where%|})/" || true)
  report "<$pattern...> is included only in $*" "$hits"
}
library 'SDL' frontends/window
library 'CLI/' host frontends/window frontends/record frontends/convert
library 'gif_lib\.h' host tests
library 'stb_image_write\.h' host
library 'assimp/' convert
# The page's bridge defines the simplifier's functions on its npm build.
library 'meshoptimizer\.h' convert frontends/web
library 'nlohmann/' frontends/record tests
library 'benchmark/|GL/' bench
library 'emscripten' frontends/web
library 'gtest/|gmock/|X11/|png\.h' tests
library 'pty\.h' tests

# Every other system header is the C or C++ standard library or POSIX: an
# outside library that has no line above is linked nowhere it is checked.
c='assert|ctype|errno|float|inttypes|limits|locale|math|setjmp|signal|stdarg|stdbool|stddef|stdint|stdio|stdlib|string|time|wchar'
posix='dirent|dlfcn|fcntl|poll|spawn|strings|unistd|sys/[a-z_]+'
cxx='algorithm|array|atomic|bitset|cctype|cerrno|chrono|climits|cmath|condition_variable|cstdarg|cstddef|cstdint|cstdio|cstdlib|cstring|deque|exception|filesystem|fstream|functional|initializer_list|iomanip|iostream|iterator|limits|list|map|memory|mutex|new|numeric|optional|random|set|sstream|stdexcept|string|string_view|thread|tuple|type_traits|unordered_map|unordered_set|utility|vector'
report "a system header is the C or C++ library, POSIX, or a library named in tests/layers.sh" \
  "$(grep -E '#\s*include\s*<' <<<"$includes" |
    grep -vE "#\\s*include\\s*<((($c|$posix)\\.h)|$cxx)>|#\\s*include\\s*<(${libraries#|})" || true)"

[ $status -eq 0 ] && echo "every include keeps to its layer"
exit $status
