#!/usr/bin/env bash
# The C++ unit and integration tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
ctest --preset asan -j2 --timeout 300
