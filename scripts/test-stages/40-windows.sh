#!/usr/bin/env bash
# The Windows build (cmake --preset windows) and its tests under Wine, in a
# prefix of its own (build/windows/wineprefix):
#   - its static libraries, built once per machine by scripts/windows-libs.sh;
#   - unit_tests.exe and windows_tests.exe (the Windows layer, the launcher's
#     resources), through CTest and cmake/wine-run.sh, and Launcher.exe
#     without a WebView2 runtime;
#   - Launcher.exe's WebView2 host on the roads of scripts/windows-host-road.sh,
#     with the stand-in runtime, the second against the development services;
#   - the black-box cases of orlix-invoke once more with orlix-invoke.exe as the
#     subject, driven by the Linux integration_tests (CTest label wine) against
#     HTTPS test servers on this side of 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

ORLIX_WINDOWS_PREFIX=$(scripts/windows-libs.sh | tail -n 1)
export ORLIX_WINDOWS_PREFIX
echo "windows libraries: $ORLIX_WINDOWS_PREFIX ($((SECONDS - started)) s)"

out=build/windows
# A build directory made by the former stand-alone Windows test project
# belongs to another source tree; CMake would refuse it.
if [ -f "$out/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$out/CMakeCache.txt"; then
  rm -rf "$out"
fi
cmake --preset windows >/dev/null
nice cmake --build --preset windows
echo "windows build: $((SECONDS - started)) s"

# The same settings as the toolchain's emulator, for wineboot and wineserver.
export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

# One persistent wineserver for the whole run: otherwise every test program
# starts and stops its own, about 2 s each. One already running for this
# prefix (a run by hand) serves as well.
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

ctest --test-dir "$out" --output-on-failure --timeout 300

# Launcher.exe's window host against the stand-in WebView2 runtime.
scripts/windows-host-road.sh
echo "host road: $((SECONDS - started)) s"

# The Linux side of the black-box cases: the default build's integration_tests.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
fi
nice cmake --build build --target integration_tests orlix-invoke
# No case runs twice: the rare fast "error sending request" under Wine was
# Wine's check of ECDSA certificate signatures, which the test certificates
# now avoid (tests/support/test_certificates.cpp, wine_ecdsa_width).
ctest --test-dir build -L wine --output-on-failure --timeout 900
echo "windows stage: $((SECONDS - started)) s"
