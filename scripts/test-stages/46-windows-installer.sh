#!/usr/bin/env bash
# The Windows installer (target `installer` of the windows preset) under Wine,
# silent, in a prefix of its own: what it installs for the current user and
# where, the uninstall entry and the version resources, an update that keeps
# an installation where it is, and an uninstaller that leaves the game and
# the player's data unless /REMOVEDATA asks for them.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build/windows
scripts/lib/build-windows-targets.sh installer file_version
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
for file in Launcher.exe WebView2Loader.dll uninstall.exe; do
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

exit $failed
