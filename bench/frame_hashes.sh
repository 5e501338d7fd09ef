#!/usr/bin/env bash
# Records the benchmark models and the bundled model on the virtual PC and
# prints one digest of all frame hashes per model: an optimisation that
# changes a single pixel of any frame changes its line.
# usage: bench/frame_hashes.sh BUILD_DIR [FRAMES]
set -eu
build=$(cd "$1" && pwd)
frames=${2:-600}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/spin3ds-bench-models" "$work" > "$work/list"
echo "bundled 0" >> "$work/list"
cp "$src/models/default/OBJMODEL.3DS" "$work/bundled.3DS"
while read -r name faces; do
  mkdir "$work/$name"
  cp "$work/$name.3DS" "$work/$name/OBJMODEL.3DS"
  (cd "$work/$name" && "$build/frontends/record/spin3ds-record" --frames "$frames" --report report.json > /dev/null)
  digest=$(python3 -c 'import json,sys,hashlib; r=json.load(open(sys.argv[1])); print(len(r["frame_hashes"]), hashlib.sha256(" ".join(r["frame_hashes"]).encode()).hexdigest()[:32])' "$work/$name/report.json")
  echo "$name $digest"
done < "$work/list"
