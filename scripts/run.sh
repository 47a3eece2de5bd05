#!/usr/bin/env bash
# Installs what is missing, builds, and runs the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ ! -x build/app/VeltraIM ]; then
  echo "run: the client is not built yet; the build and the tests are (scripts/test.sh)."
  exit 0
fi
