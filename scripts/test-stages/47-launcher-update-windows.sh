#!/usr/bin/env bash
# The launcher's own update on Windows, end to end under Wine, with the real
# installer and the release tool:
#   1. tools/release/release.py makes the 0.1.9 installer, and 0.2.0 for both
#      platforms published on the development update host;
#   2. the 0.1.9 installer installs silently (/S) into a prefix of its own;
#   3. the installed Launcher.exe, started with two arguments, plays
#      update-road-calls.jsonl through the stand-in WebView2 runtime: its
#      version, plugin:updater|check, download and install, which starts the
#      installer with /P /R /UPDATE /ARGS … and ends the launcher;
#   4. the installer replaces the program files and starts the launcher again
#      with the same arguments; that run plays the calls too and must report
#      0.2.0 and no newer update;
#   5. the installed Launcher.exe's version resource and the uninstall entry
#      read 0.2.0; the uninstaller removes the installation.
# The installers ship the stand-in's WebView2Loader.dll in place of the
# genuine one (ORLIX_INSTALLER_WEBVIEW2_LOADER), since no WebView2 runtime
# runs under Wine; the installer script and the launcher are the release's.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
standin=tests/windows/webview2_standin
out=build/windows

scripts/lib/build-windows-targets.sh webview2_standin file_version
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
fi
nice cmake --build build --target orlix-devservices >/dev/null
standin_loader="$PWD/$out/tests/webview2-standin/WebView2Loader.dll"

work=build/windows-update-road
rm -rf "$work"
mkdir -p "$work"
source scripts/lib/devservices-on-free-ports.sh
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# The development services on free ports; their update host serves 0.2.0.
services="$work/services"
start_devservices "$services"
update_url=$(service_setting ORLIX_UPDATE_URL)
packages_url="${update_url%/update.json}/packages"

# What the release tool refuses before it builds anything.
refused() {  # refused NAME EXPECTED-MESSAGE-PATTERN release.py-arguments...
  local name=$1 pattern=$2 output status=0
  shift 2
  output=$(tools/release/release.py "$@" --out "$work/refused" 2>&1) || status=$?
  if [ "$status" -ne 0 ] && grep -Eq "$pattern" <<<"$output" && [ ! -e "$work/refused" ]; then
    echo "ok: release tool refuses $name"
  else
    echo "FAILED: release tool refuses $name (status $status)"
    echo "$output" | tail -5
    exit 1
  fi
}
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
refused "a secret key of another pair" "does not sign for the public key" \
  0.3.0 --base-url https://127.0.0.1/packages --public-key "$work/other.pub"
refused "a version that is no semantic version" "not a semantic version" 0.3 --base-url https://127.0.0.1/packages
refused "plain HTTP for the packages" "must be an https URL" 0.3.0 --base-url http://127.0.0.1/packages

release() {  # release VERSION [release.py options]
  local version=$1
  shift
  tools/release/release.py "$version" --development --base-url "$packages_url" --out "$work/release-$version" \
    --cmake-define "ORLIX_INSTALLER_WEBVIEW2_LOADER=$standin_loader" "$@" >"$work/release-$version.log" 2>&1 ||
    { echo "FAILED: release $version"; tail -30 "$work/release-$version.log"; exit 1; }
  echo "release $version: $((SECONDS - started)) s"
}
release 0.1.9 --platform windows
release 0.2.0 --notes "The launcher's own update, end to end"
mkdir -p "$services/update/packages"
cp "$work/release-0.2.0/"Orlix-Launcher-* "$services/update/packages/"

failed=0
check() {  # check NAME COMMAND...: the command's success is the verdict
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failed=1; fi
}
equals() { [ "$1" = "$2" ] || { echo "  got:      $1"; echo "  expected: $2"; return 1; }; }

# What the release published: both platforms, each signature good for Debian's minisign.
manifest="$work/release-0.2.0/update.json"
check "manifest: version and platform keys" python3 - "$manifest" <<'PY'
import json, sys
manifest = json.load(open(sys.argv[1]))
sys.exit(0 if manifest["version"] == "0.2.0" and sorted(manifest["platforms"]) == ["linux-x86_64", "windows-x86_64-nsis"] else 1)
PY
for file in Orlix-Launcher-setup-0.2.0.exe Orlix-Launcher-0.2.0-linux-x86_64 Orlix-Launcher-0.2.0-amd64.deb; do
  check "$file: its signature verifies" minisign -V -q -p tools/signing/dev-update-key.pub -m "$work/release-0.2.0/$file"
done
cp "$manifest" "$services/update/update.json"

export WINEPREFIX="$PWD/$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1 || true
wineserver -w

wine "$work/release-0.1.9/Orlix-Launcher-setup-0.1.9.exe" /S >/dev/null 2>&1
wineserver -w
install_dir=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlix Launcher' /v InstallLocation 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *InstallLocation *REG_SZ *//p')
registry() { wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlix Launcher' /v "$1" 2>/dev/null |
  tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
file_version() { wine "$out/bin/file_version.exe" "$install_dir\\Launcher.exe" 2>/dev/null | tr -d '\r'; }
check "0.1.9 installed" equals "$(file_version)" "0.1.9.0 0.1.9"
echo "installed: $((SECONDS - started)) s"

on_drive_z() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }
if [ -f ui/package.json ]; then page_dir=ui/dist; else page_dir=tests/host/page; fi
record="$work/record.txt"
# The first launcher's status, then every process the update started
# (the installer, the launcher it starts again) ends before the display goes.
status=0
env ORLIX_STANDIN_RECORD="$(on_drive_z "$record")" \
  ORLIX_STANDIN_CALLS="$(on_drive_z "$standin/update-road-calls.jsonl")" \
  ORLIX_STANDIN_PAGE_DIR="$(on_drive_z "$page_dir")" \
  ORLIX_TEST_NO_MESSAGE_BOX=1 \
  ORLIX_CA_FILE="$(on_drive_z "$(service_setting ORLIX_CA_FILE)")" \
  ORLIX_ACCOUNT_URL="$(service_setting ORLIX_ACCOUNT_URL)" \
  ORLIX_CONTENT_URL="$(service_setting ORLIX_CONTENT_URL)" \
  ORLIX_UPDATE_URL="$update_url" \
  timeout 600 xvfb-run -a sh -c 'status=0; wine "$@" </dev/null || status=$?; wineserver -w; exit $status' \
  update-road "$install_dir\\Launcher.exe" 'C:\My Games\' '--profile=/fast' >"$work/stdout" 2>"$work/stderr" || status=$?
echo "update road: $((SECONDS - started)) s, first launcher's status $status"
python3 "$standin/check_record.py" --split-batches "$record" "$standin/update-road-expected.txt" "$status" "$work/stderr" || failed=1

check "installed Launcher.exe is 0.2.0" equals "$(file_version)" "0.2.0.0 0.2.0"
check "uninstall entry shows 0.2.0" equals "$(registry DisplayVersion)" "0.2.0"
check "installed where 0.1.9 was" equals "$(registry InstallLocation)" "$install_dir"

wine "$install_dir\\uninstall.exe" /S >/dev/null 2>&1
wineserver -w
check "the uninstaller removed the launcher" test ! -e "$(winepath -u "$install_dir" 2>/dev/null)/Launcher.exe"
check "and its uninstall entry" equals "$(registry DisplayName)" ""
echo "launcher update stage: $((SECONDS - started)) s"
exit $failed
