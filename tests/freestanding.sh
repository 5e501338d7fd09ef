#!/usr/bin/env bash
# Compiles the program's own modules exactly as the 16-bit real-mode build
# does, and checks that they need nothing from outside but the platform
# interface and that code and data fit one 64 KB segment.
set -eu
shopt -s nullglob
src=${1:-$(dirname "$0")/..}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags="-m16 -march=i386 -Wa,-march=i386 -msoft-float -ffreestanding -fno-exceptions -fno-rtti -fno-pic"
objs=()
# The modules' sources as pc/dos/CMakeLists.txt chooses them, given after
# the source folder.
shift || true
[ $# -gt 0 ] || { echo "usage: freestanding.sh SRC SOURCE..."; exit 2; }
for f in "$@"; do
  o="$out/$(basename "$(dirname "$f")")_$(basename "$f" .cpp).o"
  g++ $flags -Os -Wall -Wextra -Werror -I"$src" -c "$f" -o "$o"
  objs+=("$o")
done
# Undefined symbols may only be the platform interface, the few memory
# routines the compiler itself emits calls to, and the floating-point
# routines that the DOS runtime defines.
ld -m elf_i386 -r -o "$out/all.o" "${objs[@]}"
g++ $flags -Os -I"$src" -c "$src/pc/dos/soft_float.cpp" -o "$out/soft_float.o"
runtime=$(nm -g --defined-only "$out/soft_float.o" | awk '{print "^" $3 "$"}' | paste -sd'|')
bad=$(nm -u -C "$out/all.o" | awk '$1=="U" {$1=""; print substr($0, 2)}' | grep -v -E "^pc::|^(memcpy|memset|memmove)\$|$runtime" | sort -u || true)
if [ -n "$bad" ]; then
  echo "freestanding modules need symbols from outside:"; echo "$bad"; exit 1
fi
total=$(size "$out/all.o" | awk 'END {print $4}')
echo "code and data of the program modules: $total bytes"
[ "$total" -lt 60000 ] || { echo "too large for one 64 KB segment"; exit 1; }
