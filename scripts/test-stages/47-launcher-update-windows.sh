#!/usr/bin/env bash
# The launcher's own update on Windows, end to end under Wine, with the real
# installer and the release tool:
#   0. a throw-away Authenticode identity: a code-signing CA, a certificate for
#      the launcher's company and a local RFC 3161 time-stamping authority
#      (tests/release/), all made with OpenSSL here;
#   1. tools/release/release.py makes the 0.1.9 installer, and 0.2.0 for both
#      platforms published on the development update host, every Windows file
#      Authenticode-signed and time-stamped; osslsigncode verify accepts the
#      installer, the installed Launcher.exe and uninstaller against the CA and
#      refuses a file changed after signing; an --unsigned release says so;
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
# Time: about 4 to 5 minutes after stages 10 and 40 (their objects serve the
# release builds through ccache).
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

# The test's Authenticode identity, and one of another company.
identity="$work/identity"
tests/release/make_signing_identity.sh "$identity"
tests/release/make_signing_identity.sh "$work/identity-other" "Somebody Else Ltd"
python3 tests/release/tsa_responder.py "$identity" "$work/tsa.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
timestamp_url="http://127.0.0.1:$(cat "$work/tsa.port")"
sign_with() {  # sign_with IDENTITY-DIR: the environment naming that identity
  export ORLIX_AUTHENTICODE_PKCS12="$1/signer.p12" ORLIX_AUTHENTICODE_PASSWORD_FILE="$1/signer.pass" \
    ORLIX_AUTHENTICODE_TIMESTAMP_URL="$timestamp_url"
}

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
refused "a Windows release without a signing identity" "no Authenticode signing identity" \
  0.3.0 --development --base-url https://127.0.0.1/packages
sign_with "$work/identity-other"
refused "a certificate of another organisation than the version resource's company" \
  "organisation 'Somebody Else Ltd' is not the company name 'orlix'" 0.3.0 --development --base-url https://127.0.0.1/packages
ORLIX_AUTHENTICODE_PASSWORD_FILE="$work/other.pub" refused "a wrong PKCS#12 password" \
  "cannot read the certificate" 0.3.0 --development --base-url https://127.0.0.1/packages
sign_with "$identity"

release() {  # release VERSION [release.py options]
  local version=$1
  shift
  tools/release/release.py "$version" --development --base-url "$packages_url" --out "$work/release-$version" \
    --cmake-define "ORLIX_INSTALLER_WEBVIEW2_LOADER=$standin_loader" "$@" >"$work/release-$version.log" 2>&1 ||
    { echo "FAILED: release $version"; tail -30 "$work/release-$version.log"; exit 1; }
  echo "release $version: $((SECONDS - started)) s"
}
release 0.1.9 --platform windows --unsigned
mv "$work/release-0.1.9" "$work/release-0.1.9-unsigned"
mv "$work/release-0.1.9.log" "$work/release-0.1.9-unsigned.log"
release 0.1.9 --platform windows
release 0.2.0 --notes "The launcher's own update, end to end"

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

# Authenticode: the test CA accepts what the release signed, and nothing changed after.
authenticode_ok() { osslsigncode verify -CAfile "$identity/ca.pem" -TSA-CAfile "$identity/ca.pem" -in "$1" >"$work/verify.txt" 2>&1; }
signed_by_test_identity() {  # the signer, its time-stamp, the digest
  authenticode_ok "$1" && grep -q "Subject: /C=DE/O=orlix/CN=orlix" "$work/verify.txt" &&
    grep -q "Timestamp Server Signature verification: ok" "$work/verify.txt" &&
    grep -q "Message digest algorithm *: SHA256" "$work/verify.txt" || { tail -5 "$work/verify.txt"; return 1; }
}
refused_by_osslsigncode() { ! authenticode_ok "$1"; }
check "installer 0.2.0: Authenticode signature verifies" signed_by_test_identity "$work/release-0.2.0/Orlix-Launcher-setup-0.2.0.exe"
check "installer 0.1.9: Authenticode signature verifies" signed_by_test_identity "$work/release-0.1.9/Orlix-Launcher-setup-0.1.9.exe"
changed="$work/changed-after-signing.exe"
cp "$work/release-0.2.0/Orlix-Launcher-setup-0.2.0.exe" "$changed"
printf 'X' | dd of="$changed" bs=1 seek=4096 conv=notrunc status=none
check "an installer changed after signing is refused" refused_by_osslsigncode "$changed"
check "the --unsigned installer carries no signature" refused_by_osslsigncode \
  "$work/release-0.1.9-unsigned/Orlix-Launcher-setup-0.1.9.exe"
check "the --unsigned release's summary says so" grep -q "built with --unsigned" "$work/release-0.1.9-unsigned.log"
check "the summary names the signer, the time-stamp and the minisign key" python3 - "$work/release-0.2.0.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
ok = (re.search(r"Authenticode Orlix-Launcher-setup-0\.2\.0\.exe: /C=DE/O=orlix/CN=orlix, time-stamped \w", text)
      and "minisign key id B6BD5245C3DB6F1C" in text
      and re.search(r"Orlix-Launcher-0\.2\.0-amd64\.deb +\d+ bytes  sha256 [0-9a-f]{64}", text)
      and "windows-x86_64-nsis: https://" in text and "linux-x86_64: https://" in text)
sys.exit(0 if ok else 1)
PY

# Publishing to the update host's directory: packages and signatures first,
# update.json last; a package already published with other bytes stops the
# run before the live manifest, and the run after it goes on.
store="$services/update"
publish() { tools/release/release.py 0.2.0 --base-url "$packages_url" --out "$work/release-0.2.0" --publish "$store" "$@"; }
echo '{"live": "the manifest before this release"}' >"$store/update.json"
cp "$store/update.json" "$work/live-before.json"
publish --dry-run >"$work/publish-dry.txt" 2>&1
check "publish --dry-run names the six files and update.json last, and uploads nothing" python3 - "$work/publish-dry.txt" "$store" <<'PY'
import pathlib, sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("  ")]
store = pathlib.Path(sys.argv[2])
ok = (len(lines) == 7 and all("would upload" in l for l in lines[:6]) and lines[6].endswith("update.json last")
      and not (store / "packages").exists())
sys.exit(0 if ok else 1)
PY
mkdir -p "$store/packages"
echo "another build" >"$store/packages/Orlix-Launcher-setup-0.2.0.exe"
status=0
publish >"$work/publish-refused.txt" 2>&1 || status=$?
check "publishing over a published package with other bytes fails" \
  grep -q "already published with other bytes" "$work/publish-refused.txt"
check "and leaves the live manifest as it was" cmp -s "$store/update.json" "$work/live-before.json"
check "and it failed" test "$status" -ne 0
rm "$store/packages/Orlix-Launcher-setup-0.2.0.exe"
publish >"$work/publish.txt" 2>&1 || { echo "FAILED: publish"; cat "$work/publish.txt"; exit 1; }
check "the re-run goes on where the failed one stopped" python3 - "$work/publish.txt" <<'PY'
import sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("  ")]
ok = (len(lines) == 7 and sum("already published" in l for l in lines) == 4
      and sum(l.startswith("  uploaded") for l in lines) == 2 and lines[6].endswith("update.json last"))
sys.exit(0 if ok else 1)
PY
check "the store's manifest is the release's" cmp -s "$store/update.json" "$manifest"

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
installed_unix=$(winepath -u "$install_dir" 2>/dev/null)
check "installed Launcher.exe: Authenticode signature verifies" signed_by_test_identity "$installed_unix/Launcher.exe"
check "installed uninstaller: Authenticode signature verifies" signed_by_test_identity "$installed_unix/uninstall.exe"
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
