#!/usr/bin/env bash
# Plants the wrong includes a reviewer would try and shows that each is
# caught: one line compiled with a front end's own include folders fails to
# find the header, and the layer check (tests/layers.sh) on a scratch copy of
# the tree names every planted line: in every folder with sources a relative
# path, another layer's header and an outside library's, and a new folder
# that has no allow line.
# Usage: layers_planted.sh ROOT CXX FLAGS_FILE...  (a FLAGS_FILE holds one
# -I per line, a target's include folders; its name is the target's)
set -eu
root=$1 cxx=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# compile FLAGS HEADER: compiles a line including HEADER; its errors are kept.
compile() {
  printf '#include "%s"\n' "$2" >"$scratch/planted.cpp"
  "$cxx" -std=c++17 -fsyntax-only "@$1" "$scratch/planted.cpp" 2>"$scratch/errors"
}

wrong=(hw/hw.h render/raster.h convert/import.h pc/dos/dos.h pc/virtual/board.h
  pc/virtual/inspect.h frontends/window/sdl_window.h)
for flags in "$@"; do
  target=$(basename "$flags" .flags)
  # What the target does see, so that a failure below is the header's.
  for right in pc/virtual/machine.h driver/program.h host/png_writer.h; do
    compile "$flags" "$right" || { echo "$target: #include \"$right\" should compile:"; cat "$scratch/errors"; status=1; }
  done
  for bad in "${wrong[@]}"; do
    [ "$target" = spin3ds ] && [ "$bad" = frontends/window/sdl_window.h ] && continue
    if compile "$flags" "$bad"; then
      echo "$target: #include \"$bad\" compiles"
      status=1
    elif ! grep -q "No such file or directory" "$scratch/errors"; then
      echo "$target: #include \"$bad\" fails, but not for want of the header:"
      cat "$scratch/errors"
      status=1
    else
      echo "$target: #include \"$bad\" is not found"
    fi
  done
done

# The check, on a copy with every plant at once; each planted line must be
# named in what it reports.
copy=$scratch/tree
mkdir "$copy"
(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name '.git' ! -name 'build*' -exec cp -r {} "$copy/" \;)
rm -rf "$copy"/frontends/web/node_modules
plants=()
plant() {  # plant FILE LINE
  printf '%s\n' "$2" >>"$copy/$1"
  plants+=("$1:$(wc -l <"$copy/$1"):$2")
}
# In every folder with sources, one file gets an include of each kind: a
# relative path, another layer's private header, and an outside library's
# header that the folder does not link.
folders=$(cd "$copy" && find . \( -name node_modules -o -name __pycache__ \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||; s|/[^/]*$||' | sort -u)
for folder in $folders; do
  file=$(cd "$copy" && ls "$folder"/*.cpp "$folder"/*.h 2>/dev/null | head -n 1)
  plant "$file" '#include "../pc/virtual/clock.h"'
  case $folder in
    pc/virtual) plant "$file" '#include "driver/program.h"' ;;
    *) plant "$file" '#include "pc/virtual/board.h"' ;;
  esac
  case $folder in
    frontends/window) plant "$file" '#include <assimp/scene.h>' ;;
    *) plant "$file" '#include <SDL2/SDL.h>' ;;
  esac
done
# The conversion's face includes its mesh and fit headers, so the build
# lets a front end see those; the check allows only the face.
for front in frontends/window/main.cpp frontends/record/main.cpp frontends/web/web_main.cpp; do
  for bad in hw/hw.h render/raster.h pc/dos/dos.h convert/fit.h; do
    plant "$front" "#include \"$bad\""
  done
done
plant convert/fit.cpp '#include <zlib.h>'
plant convert/fit.cpp '#include_next <stdio.h>'
plant host/png_writer.cpp '#include PNG_HEADER'
plant frontends/run/controls.cpp '#include "frontends/window/pacer.h"'
plant render/raster.cpp '#include <stdio.h>'
plant hw/display.cpp '#include "pc/virtual/machine.h"'
plant host/png_writer.cpp '#include "driver/program.h"'
plant pc/virtual/vga.cpp '#include "hw/hw.h"'
# A folder that nobody gave a line.
mkdir "$copy/newlayer"
printf '#include <stdio.h>\n' >"$copy/newlayer/new.cpp"
plants+=(newlayer/new.cpp)
if bash "$root/tests/layers.sh" "$copy" >"$scratch/check"; then
  echo "the layer check passed a tree with planted includes"
  status=1
fi
for p in "${plants[@]}"; do
  if grep -qxF "$p" "$scratch/check"; then
    echo "the check names $p"
  else
    echo "the check misses $p"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every planted include is caught"
exit $status
