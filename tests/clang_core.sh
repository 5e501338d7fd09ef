#!/usr/bin/env bash
# Compiles the program's own modules with clang as well, as the fuzzing build
# does: clang evaluates the compile-time tables more strictly than g++ and
# warns about other things, so a module that only g++ accepts is caught here
# rather than when someone next fuzzes.
set -eu
src=${1:-$(dirname "$0")/..}
command -v clang++ > /dev/null || { echo "clang++ not installed: skipped"; exit 77; }
for f in "$src"/driver/*.cpp "$src"/loader/*.cpp "$src"/render/*.cpp "$src"/hw/*.cpp "$src"/pc/exit_chain.cpp; do
  clang++ -std=c++17 -fsyntax-only -fno-exceptions -fno-rtti -Wall -Wextra -Werror -I"$src" "$f"
done
echo "clang accepts the program modules"
