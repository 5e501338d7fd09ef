#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs what was installed:
# each tool's --version, the recorder on the installed model, the window
# finding that model beside itself, the man pages, the desktop entry and
# icon; then packs a .deb and checks what it depends on.
# usage: install.sh BUILD_DIR CMAKE CPACK
set -eu
build=$1 cmake=$2 cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for tool in spin3ds spin3ds-record spin3ds-convert; do
  [ -x "$prefix/bin/$tool" ] || fail "no $tool installed"
  said=$("$prefix/bin/$tool" --version) || fail "$tool --version failed"
  [ "$said" = "$tool $version" ] || fail "$tool --version says '$said', not '$tool $version'"
  if grep -q '^HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt"; then
    page=$prefix/share/man/man1/$tool.1.gz
    [ -s "$page" ] || fail "no man page $page"
    text=$(gzip -dc "$page")
    grep -q '^.SH OPTIONS' <<< "$text" || fail "$page lists no options"
    if [ "$tool" = spin3ds ]; then
      grep -A30 '^.SH FILES' <<< "$text" | grep -q 'share/spin3ds/dos' ||
        fail "$page names no share/spin3ds/dos under FILES"
    fi
    grep -q "^.TH .* \"$tool $version\"" <<< "$text" || fail "$page does not name version $version"
    # The parser's own notation: a check after the type, a default after =.
    if grep -E '(FILE|DIR|N|UINT|TEXT|SECONDS):|\]=|=[0-9]' <<< "$text"; then
      fail "$page shows the parser's notation"
    fi
  fi
done
[ -f "$prefix/share/doc/spin3ds/copyright" ] || fail "no copyright file"
grep -q '^Exec=spin3ds$' "$prefix/share/applications/spin3ds.desktop" || fail "no desktop entry"
if grep -q '^IMAGEMAGICK:FILEPATH=/' "$build/CMakeCache.txt"; then
  python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); sys.exit(0 if d[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", d[16:24]) == (128, 128) else 1)' \
    "$prefix/share/icons/hicolor/128x128/apps/spin3ds.png" || fail "no 128x128 PNG icon"
fi
model=$prefix/share/spin3ds/OBJMODEL.3DS
[ -f "$model" ] || fail "no model installed"
dos_files="SPIN3DS.COM OBJMODEL.3DS DOSBOX.CONF README.TXT"
for f in $dos_files; do
  [ -s "$prefix/share/spin3ds/dos/$f" ] || fail "no $f installed in share/spin3ds/dos"
done

# A folder of its own, so that nothing of the source or build tree is used.
mkdir "$work/run"
cd "$work/run"
"$prefix/bin/spin3ds-record" --model "$model" --frames 10 --report report.json > stdout.txt ||
  fail "the installed recorder failed on the installed model"
[ ! -s stdout.txt ] || fail "the program said: $(cat stdout.txt)"
python3 -c 'import json, sys; r = json.load(open("report.json")); sys.exit(0 if r["frames"] >= 10 and r["exit_code"] == 0 else 1)' ||
  fail "the recorder's report shows no run: $(cat report.json)"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$prefix/bin/spin3ds" 2>&1 || true)
case "$said" in
  *"showing the bundled one, $model"*) ;;
  *) fail "the installed window did not find the installed model: $said" ;;
esac

if command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null; then
  (cd "$build" && "$cpack" -G DEB -B "$work/deb" > "$work/cpack.log") || fail "cpack failed: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/deb/*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libsdl2 libgif libassimp libc6; do
    case "$depends" in *"$lib"*) ;; *) fail "the package does not depend on $lib: $depends" ;; esac
  done
  dpkg-deb -c "$deb" | grep -q 'usr/bin/spin3ds-record$' || fail "the package lacks the recorder"
  dpkg-deb -c "$deb" | grep -q 'usr/share/spin3ds/OBJMODEL.3DS$' || fail "the package lacks the model"
  for f in $dos_files; do
    dpkg-deb -c "$deb" | grep -q "usr/share/spin3ds/dos/$f\$" || fail "the package lacks the DOS bundle's $f"
  done
fi
echo "install test: passed"
