#!/usr/bin/env bash
# The launcher's Windows install of an update, run for real under Wine: the
# install code is built by the windows preset into a miniature launcher, and a
# stand-in installer that records its command line shows what ShellExecuteW
# started. Cases: an executable installer; a ZIP holding only an .msi, run by
# msiexec found through SYSTEMROOT (a stand-in there too); a package that is no
# installer. The launcher's own arguments hold a blank, a trailing backslash
# and a "/".
set -euo pipefail
cd "$(dirname "$0")/../.."

# install_driver.exe and recording_installer.exe are targets of the windows
# preset (tests/windows_self_update/).
out=build/windows
scripts/lib/build-windows-targets.sh install_driver recording_installer
bin="$out/bin"

# A prefix of its own: the stand-ins go into its drive C:, and waiting for the
# started installer (wineserver -w) needs a server that no other run keeps.
mkdir -p build/windows-self-update
export WINEPREFIX="$PWD/build/windows-self-update/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive_c="$WINEPREFIX/drive_c"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

mkdir -p "$drive_c/fakeroot/System32" "$drive_c/test"
cp "$bin/recording_installer.exe" "$drive_c/fakeroot/System32/msiexec.exe"
cp "$bin/recording_installer.exe" "$drive_c/test/installer.exe"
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
    wine "$bin/install_driver.exe" "${launcher_args[@]}" >build/windows-self-update/driver.out 2>/dev/null || status=$?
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
check "no installer: its failure" "$(cat build/windows-self-update/driver.out)" 'install failed: the update package is not a Windows installer\s*'
check "no installer: nothing started" "$(recorded || true)" ''
