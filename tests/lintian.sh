#!/usr/bin/env bash
# Packs the build as a .deb in a scratch folder of its own and runs Debian's
# lintian on it: an error or a warning fails. What it still reports is
# information only: .comment sections that CPack's strip leaves in the
# binaries, and no bind-now or _FORTIFY_SOURCE, which are build flags of the
# whole project rather than of its packaging.
# usage: lintian.sh BUILD_DIR CPACK
set -eu
build=$1 cpack=$2
for tool in lintian dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || { echo "lintian test: skipped, no $tool (tools/install-deps.sh)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && "$cpack" -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
  { echo "lintian test: cpack failed: $(cat "$work/cpack.log")" >&2; exit 1; }
deb=$(ls "$work"/*.deb)
# --display-info shows the rest in the log; root is warned against, not refused.
status=0
lintian --fail-on error,warning --display-info --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian test: lintian failed on the package (exit $status)" >&2; exit 1; }
echo "lintian test: passed"
