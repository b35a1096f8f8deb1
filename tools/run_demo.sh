#!/usr/bin/env bash
# Sets up and builds the engine, builds the demo game folder, and starts the
# engine in it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" release "$here/build/release"
"$here/tools/make_demo.sh" "$here/build/release" "$here/build/demo-game"
cd "$here/build/demo-game"
exec "$here/build/release/quolen" "$@"
