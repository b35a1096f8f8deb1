#!/usr/bin/env bash
# Builds the demo game folder from the project's own fixture writers.
#   tools/make_demo.sh BUILD_DIR GAME_DIR
set -euo pipefail
build=$1
game=$2
mkdir -p "$game"
if [ -x "$build/tools/qn_make_demo" ]; then
  "$build/tools/qn_make_demo" "$game"
fi
