#!/usr/bin/env bash
# The Windows layer (credentials, temporary directory, install directory, token
# file, process start, the launcher's resources), cross-built with mingw-w64
# and run under Wine in a prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build/windows
cmake -S tests/windows -B "$out" -G Ninja --toolchain "$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j2

# The same settings as the toolchain's emulator, for wineboot and wineserver.
export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

# One persistent wineserver for the whole run: otherwise every test program
# starts and stops its own, about 2 s each.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

ctest --test-dir "$out" --output-on-failure --timeout 300
