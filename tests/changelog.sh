#!/usr/bin/env bash
# CHANGELOG.md and the Debian package's changelog name the same releases:
# every "## [VERSION] - DATE" heading of the one (its Unreleased section
# aside) is an entry of the other with that version and the date of its
# trailer line, in the same order.
# Usage: changelog.sh [repository root]
set -eu
cd "${1:-$(dirname "$0")/..}"
ours=$(sed -nE 's/^## \[([^]]+)\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})$/\1 \2/p' CHANGELOG.md)
debian=$(awk '/^[a-z0-9.+-]+ \(/ { gsub(/[()]/, "", $2); version = $2 }
  /^ -- / { sub(/^.*>  /, ""); print version " " $0 }' packaging/changelog |
  while read -r version date; do echo "$version $(date -u -d "$date" +%F)"; done)
if [ "$ours" != "$debian" ]; then
  echo "CHANGELOG.md and packaging/changelog name different releases:"
  diff <(echo "$ours") <(echo "$debian") | sed -n 's/^</  CHANGELOG.md:        /p; s/^>/  packaging\/changelog: /p'
  exit 1
fi
[ -n "$ours" ] || { echo "CHANGELOG.md names no release"; exit 1; }
echo "both changelogs name the releases $(echo "$ours" | tr '\n' ' ')"
