#!/usr/bin/env bash
# Builds tests/windows/libs_probe.cpp against the prefix of
# scripts/windows-libs.sh (flags from its pkg-config files, -static), checks
# that the program needs no DLL beyond Windows' own, and runs it under Wine.
#   tests/windows/libs_probe.sh [PREFIX]
# PREFIX defaults to what scripts/windows-libs.sh prints (building it if it
# is not cached). Output goes to build/windows-libs-probe/, with a Wine prefix
# of its own there unless WINEPREFIX is set.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
host=x86_64-w64-mingw32

prefix=${1:-$("$repo/scripts/windows-libs.sh" | tail -n 1)}
out="$repo/build/windows-libs-probe"
mkdir -p "$out"

# Only the cross pkg-config files: the prefix's and mingw-w64's zlib.pc.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig"
modules=(libcurl bzip2 liblzma libzstd libsodium libisal zlib)
read -r -a flags < <(pkg-config --static --cflags --libs "${modules[@]}")
echo "flags: ${flags[*]}"
# Lean windows.h, as the launcher builds: curl.h wants winsock2.h before the
# full windows.h, which bzlib.h includes first.
$host-g++-posix -std=c++20 -O2 -Wall -Wextra -DWIN32_LEAN_AND_MEAN -static -o "$out/libs_probe.exe" \
  "$repo/tests/windows/libs_probe.cpp" "${flags[@]}"

# Every DLL it imports must be one Windows itself provides.
dlls=$($host-objdump -p "$out/libs_probe.exe" | awk '/DLL Name:/ { print $3 }' | sort -u)
echo "imports: $(echo $dlls)"
foreign=$(grep -viE '^(kernel32|advapi32|user32|shell32|ws2_32|crypt32|bcrypt|secur32|wldap32|normaliz|iphlpapi|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' <<<"$dlls" || true)
if [ -n "$foreign" ]; then
  echo "libs_probe.exe needs DLLs Windows does not provide: $foreign" >&2
  exit 1
fi

export WINEPREFIX="${WINEPREFIX:-$out/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# Wine's helper processes outlive the program and hold a pipe open, so the
# output goes to a file first.
log="$out/libs_probe.log"
status=0
wine "$out/libs_probe.exe" >"$log" 2>&1 </dev/null || status=$?
cat "$log"
exit "$status"
