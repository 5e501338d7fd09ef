#!/usr/bin/env bash
# Every C++ source of the tree is as clang-format (.clang-format at the root)
# writes it: names each file that is not, with its first line that differs,
# and fails. Skips (77) where clang-format is not installed.
# Usage: formatting.sh [repository root]
set -eu
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "clang-format is not installed: skipped"; exit 77; }
files=$(find . \( -path './build*' -o -name .git -o -name node_modules \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if ! xargs clang-format --dry-run -Werror <<<"$files" 2>"${TMPDIR:-/tmp}/formatting.$$"; then
  grep -E '^[^ ].*: error:' "${TMPDIR:-/tmp}/formatting.$$" | cut -d: -f1,2 | sort -s -u -t: -k1,1
  rm -f "${TMPDIR:-/tmp}/formatting.$$"
  echo "these files differ from clang-format's output: clang-format -i FILE"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/formatting.$$"
echo "every C++ file is formatted"
