#!/usr/bin/env bash
# The player's road through the real launcher, end to end: the built launcher
# under a private Xvfb display, session bus and keyring, driven through
# WebKitWebDriver against the development services. Screenshots and the time
# of every step land in build/e2e-shots/; any failed step fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
export PYTHONDONTWRITEBYTECODE=1
python3 tests/e2e/road.py
