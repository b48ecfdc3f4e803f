#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release --target ostrel-kelto
exec "build/release/Ostrel Kelto.app/Contents/MacOS/ostrel-kelto" "$@"
