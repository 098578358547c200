#!/usr/bin/env bash
# Sets up, builds and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
ORLIX_SKIP_ASAN=1 ./scripts/build.sh
exec build/bin/Launcher
