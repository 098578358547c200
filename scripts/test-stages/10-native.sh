#!/usr/bin/env bash
# The C++ unit and integration tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --preset asan -j2 --timeout 300
