#!/usr/bin/env bash
# The window host under Xvfb: its logic and the page bridge in a real web view
# (host_tests), then the built launchers driven through WebKitWebDriver.
set -euo pipefail
cd "$(dirname "$0")/../.."

runtime_dir=$(mktemp -d)
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  build/bin/host_tests --gtest_brief=1
  python3 tests/host/test_host.py
'
