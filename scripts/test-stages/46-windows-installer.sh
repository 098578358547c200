#!/usr/bin/env bash
# The Windows installer (target `installer` of the windows preset) under Wine,
# silent, in a prefix of its own: what it installs for the current user and
# where, the uninstall entry and the version resources, an update that keeps
# an installation where it is, and an uninstaller that leaves the game and
# the player's data unless /REMOVEDATA asks for them. Then, with test builds
# of the same script (Launcher.exe played by argv_recorder.exe, a 2 s wait
# for a running launcher): a table of awkward launcher arguments through
# /ARGS, started as the launcher's update starts it, must reach the launcher
# started again unchanged and set no switch of the installer's; a running
# Launcher.exe keeps the uninstaller from removing anything (error level 2)
# and fails an /UPDATE (error level 2) with the old launcher still startable.
# Time: about two minutes in all (measured 2 min 4 s with the Windows build warm).
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build/windows
scripts/lib/build-windows-targets.sh installer file_version installer_args_driver argv_recorder
version=$(sed -n 's/^ORLIX_VERSION:STRING=//p' "$out/CMakeCache.txt")
setup="$out/Orlix-Launcher-setup-$version.exe"
loader=$(sed -n 's/^ORLIX_INSTALLER_WEBVIEW2_LOADER:FILEPATH=//p' "$out/CMakeCache.txt")

work=build/windows-installer
rm -rf "$work"
mkdir -p "$work"
# No menu entries or file associations in the machine's own desktop for the
# shortcuts the installer makes.
export WINEPREFIX="$PWD/$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || true
wineserver -w
trap 'wineserver -k 2>/dev/null || true' EXIT

unix_path() { winepath -u "$1" 2>/dev/null; }
local_app_data=$(unix_path "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
programs_menu=$(unix_path "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
default_dir="$local_app_data/Programs/Orlix Launcher"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlix Launcher'

failed=0
check() {  # check NAME COMMAND...: the command's success is the verdict
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failed=1; fi
}
registry() { wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
same() { cmp -s "$1" "$2"; }
equals() { [ "$1" = "$2" ] || { echo "  got:      $1"; echo "  expected: $2"; return 1; }; }
absent() { [ ! -e "$1" ]; }
run_setup() { wine "$setup" "$@" >/dev/null 2>&1; wineserver -w; }

echo "--- a silent installation for the current user"
run_setup /S
check "Launcher.exe in the local programs folder" same "$out/bin/Launcher.exe" "$default_dir/Launcher.exe"
check "the WebView2 loader beside it" same "$loader" "$default_dir/WebView2Loader.dll"
check "librsync.dll beside it" same "$out/bin/librsync.dll" "$default_dir/librsync.dll"
check "librsync's licence beside it" grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$default_dir/librsync-LICENSE.txt"
check "an uninstaller beside it" test -f "$default_dir/uninstall.exe"
check "a Start-menu shortcut" test -f "$programs_menu/Orlix Launcher.lnk"
check "uninstall entry: name" equals "$(registry DisplayName)" "Orlix Launcher"
check "uninstall entry: version" equals "$(registry DisplayVersion)" "$version"
check "uninstall entry: location" equals "$(unix_path "$(registry InstallLocation)")" "$default_dir"
check "uninstall entry: quiet uninstall" equals "$(registry QuietUninstallString)" \
  "\"$(registry InstallLocation)\\uninstall.exe\" /S"
check "installed Launcher.exe's version resource" equals \
  "$(wine "$out/bin/file_version.exe" "$(registry InstallLocation)\\Launcher.exe" 2>/dev/null | tr -d '\r')" "${version%%[-+]*}.0 $version"
check "the installer's own version resource" equals \
  "$(wine "$out/bin/file_version.exe" "$(winepath -w "$setup" 2>/dev/null)" 2>/dev/null | tr -d '\r')" "${version%%[-+]*}.0 $version"

echo "--- uninstalling keeps the game and the player's data"
mkdir -p "$default_dir/client/data" "$local_app_data/com.orlix.launcher/EBWebView"
echo game >"$default_dir/client/Orlix.exe"
echo settings >"$local_app_data/com.orlix.launcher/EBWebView/Local State"
wine "$default_dir/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
for file in Launcher.exe WebView2Loader.dll librsync.dll librsync-LICENSE.txt uninstall.exe; do
  check "$file removed" absent "$default_dir/$file"
done
check "shortcut removed" absent "$programs_menu/Orlix Launcher.lnk"
check "uninstall entry removed" equals "$(registry DisplayName)" ""
check "the game's files kept" test -f "$default_dir/client/Orlix.exe"
check "the player's data kept" test -f "$local_app_data/com.orlix.launcher/EBWebView/Local State"

echo "--- /REMOVEDATA removes them too"
run_setup /S
wine "$default_dir/uninstall.exe" /S /REMOVEDATA >/dev/null 2>&1
wineserver -w
check "the game's files removed" absent "$default_dir/client"
check "the player's data removed" absent "$local_app_data/com.orlix.launcher"
check "the install folder removed" absent "$default_dir"

echo "--- an update stays where the installation is"
custom='C:\Games\OrlixElsewhere'
run_setup /S "/D=$custom"
check "installed where the player chose" test -f "$(unix_path "$custom")/Launcher.exe"
echo old >"$(unix_path "$custom")/Launcher.exe"
run_setup /S /UPDATE
check "/UPDATE replaced the program there" same "$out/bin/Launcher.exe" "$(unix_path "$custom")/Launcher.exe"
check "/UPDATE made no second installation" absent "$default_dir"
check "uninstall entry still names it" equals "$(registry InstallLocation)" "$custom"
wine "$(unix_path "$custom")/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
check "its uninstaller removed it" absent "$(unix_path "$custom")"

echo "--- test builds of the installer"
# What the target `installer` passes, with argv_recorder.exe as the launcher.
test_setup() {  # test_setup OUTPUT LAUNCHER-EXE: a build with the test seams
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_NUMBERS="${version%%[-+]*}.0" \
    -DLAUNCHER_EXE="$2" -DLOADER_DLL="$loader" -DRSYNC_DLL="$PWD/$out/bin/librsync.dll" \
    -DRSYNC_NOTICE="$PWD/$out/librsync-LICENSE.txt" -DICON="$PWD/src/resources/windows/orlix.ico" \
    -DLAUNCHER_WAIT_STEPS=10 -DRECORD_SWITCHES -DOUTFILE="$PWD/$1" packaging/windows/launcher-installer.nsi >/dev/null
}
recorder="$PWD/$out/bin/argv_recorder.exe"
recording_setup="$work/recording-setup.exe"
locked_update_setup="$work/locked-update-setup.exe"
test_setup "$recording_setup" "$recorder"
test_setup "$locked_update_setup" "$PWD/$out/bin/Launcher.exe"
windows_path() { winepath -w "$1" 2>/dev/null; }
export ORLIX_ARGV_RECORD ORLIX_INSTALLER_RECORD
ORLIX_ARGV_RECORD=$(windows_path "$PWD/$work/argv.record")
ORLIX_INSTALLER_RECORD=$(windows_path "$PWD/$work/switches.record")
run_setup_recording() { wine "$recording_setup" "$@" >/dev/null 2>&1; wineserver -w; }

echo "--- the launcher's arguments pass the installer unchanged"
run_setup_recording /S
# Each would break a reading other than the launcher's quoting rule: quotes
# that end an enclosed argument early to smuggle in the installer's own
# switches ("/S", and "/D=", which would also cut the line there), the
# installer's switch words, empty and blank arguments, backslashes before
# quotes and at the end, text outside ASCII, and the shell's characters.
python3 - "$work/arguments" <<'PY'
import sys
table = ['a" /S b', 'x" /D=C:\\Evil', '/ARGS', '/S', '/UPDATE', '/R', '', 'two words', 'tab\there',
         'trailing\\', 'two\\\\ trailing\\\\', 'back\\\\"quote', '"', '""', 'C:\\Program Files\\Orlix\\',
         'Ünïcødé ✓', '%TEMP% & | ^ < > ;']
open(sys.argv[1], "wb").write(b"".join(a.encode() + b"\0" for a in table))
PY
rm -f "$work/argv.record" "$work/switches.record"
status=0
timeout 300 xvfb-run -a sh -c 'status=0; wine "$@" </dev/null || status=$?; wineserver -w; exit $status' run \
  "$out/bin/installer_args_driver.exe" "$(windows_path "$PWD/$recording_setup")" "$(windows_path "$PWD/$work/arguments")" \
  >/dev/null 2>&1 || status=$?
check "the passive update ended well" equals "$status" 0
check "the launcher started again got every argument as it was" cmp -s "$work/arguments" "$work/argv.record"
switches=$(iconv -f UTF-16LE -t UTF-8 "$work/switches.record" 2>/dev/null | tr -d '\r' | head -n 2)
check "no switch taken from inside an argument" equals "$switches" \
  "silent 0 passive 1 relaunch 1 update 1
instdir $(registry InstallLocation)"
check "no folder taken from inside an argument" absent "$WINEPREFIX/drive_c/Evil"
wine "$default_dir/uninstall.exe" /S >/dev/null 2>&1
wineserver -w

# A launcher that runs until the file $release appears.
release="$work/release"
start_holding_launcher() {  # start_holding_launcher DIR
  rm -f "$release" "$work/argv.record"
  ORLIX_HOLD_UNTIL=$(windows_path "$PWD/$release") wine "$1/Launcher.exe" >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 300); do [ -e "$work/argv.record" ] && break; sleep 0.1; done
}
stop_holding_launcher() { touch "$release"; wait "$holder" || true; }
# The uninstaller where it stands (_?=, last and unquoted, so the folder has
# no blank), so that its error level is the caller's to see.
held='C:\OrlixHeld'
held_dir=$(unix_path "$held")
uninstall_in_place() {
  local status=0
  wine "$held_dir/uninstall.exe" /S "_?=$held" >/dev/null 2>&1 || status=$?
  echo "$status"
}

echo "--- the uninstaller leaves everything while Launcher.exe runs"
run_setup_recording /S "/D=$held"
start_holding_launcher "$held_dir"
check "silent uninstall fails with error level 2" equals "$(uninstall_in_place)" 2
check "Launcher.exe kept" same "$recorder" "$held_dir/Launcher.exe"
check "the WebView2 loader kept" test -f "$held_dir/WebView2Loader.dll"
check "the shortcut kept" test -f "$programs_menu/Orlix Launcher.lnk"
check "the uninstall entry kept" equals "$(registry InstallLocation)" "$held"
stop_holding_launcher
check "once it has ended, the uninstall succeeds" equals "$(uninstall_in_place)" 0
check "Launcher.exe removed" absent "$held_dir/Launcher.exe"
check "the uninstall entry removed" equals "$(registry DisplayName)" ""
rm -rf "$held_dir"

echo "--- /UPDATE fails while Launcher.exe still runs after the wait"
run_setup_recording /S
start_holding_launcher "$default_dir"
status=0
wine "$locked_update_setup" /S /UPDATE >/dev/null 2>&1 || status=$?
check "the update fails with error level 2" equals "$status" 2
check "the old Launcher.exe is in place" same "$recorder" "$default_dir/Launcher.exe"
check "the uninstall entry unchanged" equals "$(registry DisplayName)" "Orlix Launcher"
stop_holding_launcher
rm -f "$work/argv.record"
wine "$default_dir/Launcher.exe" started again >/dev/null 2>&1
check "the old launcher starts" test -f "$work/argv.record"
wine "$default_dir/uninstall.exe" /S >/dev/null 2>&1
wineserver -w

exit $failed
