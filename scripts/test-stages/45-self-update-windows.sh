#!/usr/bin/env bash
# The launcher's Windows install of an update, run for real under Wine: the
# install code is cross-built with MinGW-w64 into a miniature launcher, and a
# stand-in installer that records its command line shows what ShellExecuteW
# started. Cases: an executable installer; a ZIP holding only an .msi, run by
# msiexec found through SYSTEMROOT (a stand-in there too); a package that is no
# installer. The launcher's own arguments hold a blank, a trailing backslash
# and a "/".
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build/windows-self-update
mkdir -p "$out/include"
# The JSON library is header-only: borrow the host's copy, nothing else from /usr/include.
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"

cxx=x86_64-w64-mingw32-g++-posix
# build/generated: the compiled-in version and addresses of the main build (scripts/build.sh).
flags=(-std=c++20 -O1 -static -municode -Wall -Wextra -Isrc -Ibuild/generated -I"$out/include"
       -DORLIX_ZIP_DEFLATE64=1 -DORLIX_ZIP_BZIP2=0 -DORLIX_ZIP_LZMA=0 -DORLIX_ZIP_ZSTD=0)
sources=(src/self_update/install.cpp src/self_update/installer_files.cpp src/self_update/installer_args.cpp
         src/self_update/package_kind.cpp
         src/platform/windows/own_process_windows.cpp src/platform/windows/shell_open_windows.cpp
         src/platform/windows/wide_text_windows.cpp
         src/zip/*.cpp src/zip/decoders/stored.cpp src/zip/decoders/deflate_zlib.cpp
         src/zip/decoders/deflate64.cpp src/zip/decoders/inflate64_huffman.cpp)
"$cxx" "${flags[@]}" -o "$out/install_driver.exe" tests/windows_self_update/install_driver.cpp "${sources[@]}" -lz -lshell32
"$cxx" "${flags[@]}" -o "$out/recording_installer.exe" tests/windows_self_update/recording_installer.cpp

export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive_c="$WINEPREFIX/drive_c"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

mkdir -p "$drive_c/fakeroot/System32" "$drive_c/test"
cp "$out/recording_installer.exe" "$drive_c/fakeroot/System32/msiexec.exe"
cp "$out/recording_installer.exe" "$drive_c/test/installer.exe"
python3 - "$drive_c/test/msi-only.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Setup.msi", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 stand-in package")
PY
printf '#!/bin/sh\n' > "$drive_c/test/script.sh"

launcher_args=('C:\My Games\' '--url=https://updates.example/x' 'plain')

# Runs the miniature launcher on one package; prints its exit status.
install() {
  rm -f "$drive_c/record.txt"
  local status=0
  ORLIX_TEST_PACKAGE="$1" ORLIX_TEST_SYSTEMROOT='C:\fakeroot' ORLIX_RECORD_FILE='C:\record.txt' \
    wine "$out/install_driver.exe" "${launcher_args[@]}" >"$out/driver.out" 2>/dev/null || status=$?
  wineserver -w  # the started installer has finished too
  echo "$status"
}

recorded() { [ -f "$drive_c/record.txt" ] && iconv -f UTF-16LE -t UTF-8 "$drive_c/record.txt"; }

check() {  # check NAME ACTUAL PATTERN (a Python regular expression matched in full)
  if python3 -c 'import re, sys; sys.exit(0 if re.fullmatch(sys.argv[2], sys.argv[1]) else 1)' "$2" "$3"; then
    echo "ok: $1"
  else
    printf 'FAILED: %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
    exit 1
  fi
}

status=$(install 'C:\test\installer.exe')
check "executable installer: launcher exits 0" "$status" '0'
check "executable installer: command line" "$(recorded)" \
  '"[A-Z]:\\[^"]*\\Orlix-0\.2\.0-updater-[0-9]+\\Orlix-0\.2\.0-installer\.exe" /P /R /UPDATE /ARGS "C:\\My Games\\\\" "--url=https://updates\.example/x" plain'

status=$(install 'C:\test\msi-only.zip')
check "msi in a ZIP: launcher exits 0" "$status" '0'
check "msi in a ZIP: msiexec under SYSTEMROOT with the package" "$(recorded)" \
  '"?C:\\fakeroot\\System32\\msiexec\.exe"? /i "[A-Z]:\\[^"]*\\Orlix-0\.2\.0-updater-[0-9]+\\Orlix-0\.2\.0-installer\\Setup\.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""C:\\My Games\\"" --url=https://updates\.example/x plain"'

status=$(install 'C:\test\script.sh')
check "no installer: launcher keeps running and reports" "$status" '1'
check "no installer: its failure" "$(cat "$out/driver.out")" 'install failed: the update package is not a Windows installer\s*'
check "no installer: nothing started" "$(recorded || true)" ''
