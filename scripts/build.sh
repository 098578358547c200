#!/usr/bin/env bash
# Builds the launcher and tools (build/) and the sanitizer build of the tests (build/asan/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -f ui/package.json ]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset default >/dev/null
cmake --build --preset default
if [ "${ORLIX_SKIP_ASAN:-0}" != 1 ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan
fi
