#!/usr/bin/env bash
# The player's road through the real launcher, end to end: the built launcher
# under a private Xvfb display, session bus and keyring, driven through
# WebKitWebDriver against the development services. Screenshots and the time
# of every step land in build/e2e-shots/; any failed step fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The launcher the road publishes as its own update: the same sources with a
# newer compiled-in version.
cmake --preset default -B build/newer-launcher -DORLIX_VERSION=0.2.0 -DORLIX_BUILD_TESTS=OFF >/dev/null
cmake --build build/newer-launcher --target Launcher

export PYTHONDONTWRITEBYTECODE=1
python3 tests/e2e/road.py
