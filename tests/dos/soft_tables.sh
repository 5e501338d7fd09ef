#!/usr/bin/env bash
# Builds the start-up tables twice, as the DOS build computes them (floating
# point in software, compiled for the i386 with -msoft-float, here in 32-bit
# mode) and with the host's floating-point hardware, and checks that every
# sine entry and every palette entry is the same.
set -eu
src=${1:-$(dirname "$0")/../..}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat > "$out/dump.cpp" <<'EOF'
// Prints the sine table and the palette that InitShading leaves.
#include <stdio.h>

#include "hw/hw.h"
#include "render/tables.h"

void ScreenOff() {}
void ScreenOn() {}
void ClearVideoMemory() {}
void SetPaletteEntry(uint16_t index, uint16_t red, uint16_t green, uint16_t blue) {
  printf("palette %u %u %u %u\n", index, red, green, blue);
}

int main() {
  InitShading();
  for (int i = 0; i < 640; ++i) printf("sine %d %d\n", i, SineTable[i]);
  return 0;
}
EOF
common=(-O2 -std=c++17 -fno-exceptions -fno-rtti -I"$src" "$out/dump.cpp" "$src/render/tables.cpp" "$src/driver/scene.cpp")
g++ -m32 -march=i386 -msoft-float "${common[@]}" "$src/pc/dos/soft_float.cpp" -o "$out/soft"
g++ "${common[@]}" -o "$out/hard"
"$out/soft" > "$out/soft.txt"
"$out/hard" > "$out/hard.txt"
# Not vacuous: every table entry is there (entry 128 is written twice: in the
# ramp, then black).
[ "$(grep -c '^sine ' "$out/hard.txt")" -eq 640 ] && [ "$(grep -c '^palette ' "$out/hard.txt")" -eq 257 ] ||
  { echo "the dump is incomplete"; exit 1; }
if ! diff "$out/hard.txt" "$out/soft.txt" > "$out/diff"; then
  echo "software floating point gives other tables:"; head -20 "$out/diff"; exit 1
fi
echo "640 sine entries and 257 palette writes: the same in software and in hardware"
