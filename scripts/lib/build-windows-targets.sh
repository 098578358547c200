#!/usr/bin/env bash
# build-windows-targets.sh TARGET...: builds these targets of the windows
# preset in build/windows, configuring it first when it is not yet (with the
# Windows libraries of scripts/windows-libs.sh). For scripts that need a few
# Windows programs without the whole of test stage 40.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/windows/CMakeCache.txt ]; then
  ORLIX_WINDOWS_PREFIX=$(scripts/windows-libs.sh | tail -n 1) cmake --preset windows >/dev/null
fi
nice cmake --build --preset windows --target "$@" >/dev/null
