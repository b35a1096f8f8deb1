#!/usr/bin/env bash
# Installs the Debian packages QUOLEN needs (only those that are missing),
# then configures and builds one build tree.
#
#   tools/setup.sh [release|asan] [build-dir]
#
# QUOLEN_JOBS sets the number of parallel build jobs (default: all processors).
#
# Idempotent: with every package present it installs nothing, and a second
# run only rebuilds what changed.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
build=${2:-$here/build/$kind}

packages=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libsdl2-dev libgtk-3-dev libx11-dev libxext-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  xvfb xauth x11-apps xdotool
  liblua5.4-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

case "$kind" in
  release) cfg=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    cfg=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOLEN_SANITIZE=ON) ;;
  *) echo "setup: unknown build kind '$kind' (release or asan)" >&2; exit 2 ;;
esac

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja "${cfg[@]}"
fi
cmake --build "$build" -j "${QUOLEN_JOBS:-$(nproc)}"
