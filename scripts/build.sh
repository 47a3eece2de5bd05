#!/usr/bin/env bash
# Configures (once) and builds the default preset incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build --preset default -j "$jobs" "$@"
