#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing spin3ds needs,
# skipping those already present. Uses sudo when not run as root.
set -eu
packages=(
  build-essential cmake g++-multilib clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libgif-dev libstb-dev nlohmann-json3-dev libcli11-dev libsdl2-dev
  libassimp-dev libmeshoptimizer-dev
  dosbox xvfb xdotool imagemagick x11-apps python3
  libosmesa6-dev gnuplot-nox libclang-rt-14-dev
  emscripten node-acorn chromium
  help2man openbox lintian
)
# The web page's npm packages install with npm; a Node.js from elsewhere
# brings its own, which Debian's would clash with.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
