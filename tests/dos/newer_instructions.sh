#!/usr/bin/env bash
# Plants instructions a 386 lacks in the DOS build's inline assembly and in
# its assembly sources, compiled with the DOS build's own flags: each must
# fail to build, and the same code with 386 instructions must build, so the
# check cannot pass by failing on everything.
# usage: newer_instructions.sh CXX DOS_FLAGS...
set -u
cxx=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

# compiles $file with the flags given
builds() {
  "$cxx" "$@" -c "$file" -o "$out/x.o" > "$out/log" 2>&1
}

check() {  # check <instruction> <expect: builds|refused>
  local instruction=$1 expect=$2 got
  for kind in inline source; do
    if [ $kind = inline ]; then
      file=$out/x.cpp
      printf 'void Planted() { asm volatile("%s" ::: "eax", "ebx", "ecx", "edx", "memory", "cc"); }\n' \
        "$instruction" > "$file"
    else
      file=$out/x.S
      printf '.code16gcc\n.text\n%s\nret\n' "${instruction//%%/%}" > "$file"
    fi
    # refused for the instruction itself, not for a slip in the snippet
    if builds "${flags[@]}"; then
      got=builds
    elif grep -q "is not supported on .i386" "$out/log"; then
      got=refused
    else
      got="failed otherwise"
    fi
    if [ $got = "$expect" ]; then
      echo "ok    $kind '$instruction' $got"
    else
      echo "FAIL  $kind '$instruction' $got, expected $expect"; sed 's/^/      /' "$out/log"
      failed=1
    fi
  done
}

flags=("$@")
for i in "bswap %%eax" "xaddl %%eax, %%ebx" "cmpxchgl %%eax, %%ebx" "cmovzl %%eax, %%ebx" \
         "cpuid" "rdtsc" "invlpg (%%eax)" "wbinvd" "fninit"; do
  check "$i" refused
done
for i in "bsrl %%eax, %%ecx" "movzbl %%al, %%eax" "shldl \$4, %%eax, %%ebx" "setne %%al" \
         "imull \$80, %%ebx, %%eax"; do
  check "$i" builds
done
exit $failed
