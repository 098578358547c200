#!/usr/bin/env bash
# Launcher.exe under Wine with the stand-in WebView2 runtime
# (tests/windows/webview2_standin/): the launcher of the windows preset, in a
# directory of its own beside the stand-in's WebView2Loader.dll, plays three
# roads, and the stand-in's record of each must match its expected file
# (tests/windows/webview2_standin/check_record.py). Exit 0 when green.
#   1. road-calls.jsonl: the page and its two assets through the host's
#      resource handler, a foreign navigation, a new window and a foreign
#      document's call refused, bridge calls answered or refused (ACL, unknown
#      names, argument errors), an event batch before the answer of the call
#      that emitted it, and last a download whose catalogue never comes (a
#      server that accepts and stays silent) with the window closed while it
#      runs, which must end the process at once with status 0.
#   2. services-road-calls.jsonl, against the development services
#      (build/bin/orlix-devservices on free ports, the sample game published
#      by build/bin/orlix-publish with tests/windows/game_recorder.exe as its
#      Orlix.exe, a newer launcher published on the update host):
#      check_version, a refused and a good login with the demo account,
#      download_update of the base and then of the patches with every
#      update_progress event in order, launch_game, whose game must get a
#      launcher token the account service redeems, and plugin:updater|check
#      finding the newer launcher.
#   3. recovery-road-calls.jsonl: with a download left running (its catalogue
#      never comes), the page's processes fail one kind after the other: GPU,
#      utility and a frame's renderer need nothing, the runtime's browser
#      process has the view made again, the renderer has the page reloaded
#      (where a second download of the same directory is refused as already
#      running), and a second renderer failure within ten seconds ends the
#      launcher with status 1 and the message box's text.
#   scripts/windows-host-road.sh
# Runs under xvfb-run (Wine needs a display for the window) in the prefix the
# windows preset keeps for window-making programs, build/windows/gui-wineprefix
# (tests/windows/wine-gui-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
here=tests/windows/webview2_standin
out=build/windows

scripts/lib/build-windows-targets.sh Launcher webview2_standin game_recorder
# The development services run on this side, from the default build.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
fi
nice cmake --build build --target orlix-devservices orlix-publish >/dev/null

road="$out/host-road"
rm -rf "$road"
mkdir -p "$road"
cp "$out/bin/Launcher.exe" "$road/"
cp "$out/tests/webview2-standin/WebView2Loader.dll" "$road/"
# The install directories the calls name, under the prefix's drive C:.
rm -rf "$out/gui-wineprefix/drive_c/orlix-host-road"
# The page the launcher carries: the front end's build when there is a front end.
if [ -f ui/package.json ]; then page_dir=ui/dist; else page_dir=tests/host/page; fi

# A path as Wine's drive Z: shows it.
on_drive_z() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

source scripts/lib/devservices-on-free-ports.sh
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

failed=0
# Plays the road NAME: Launcher.exe with the calls of $here/NAME-calls.jsonl
# (road-calls.jsonl for the road "road") and the environment given as
# NAME=VALUE arguments (after the defaults, so they may override them); its
# record must match $here/NAME-expected.txt,
# compared with the options CHECK_OPTIONS of check_record.py.
play() {
  local name=$1 check_options=$2 status=0 started=$SECONDS
  shift 2
  local dir="$road/$name"
  mkdir -p "$dir"
  env \
    ORLIX_STANDIN_RECORD="$(on_drive_z "$dir/record.txt")" \
    ORLIX_STANDIN_CALLS="$(on_drive_z "$here/$name-calls.jsonl")" \
    ORLIX_STANDIN_PAGE_DIR="$(on_drive_z "$page_dir")" \
    ORLIX_TEST_NO_MESSAGE_BOX=1 \
    "$@" \
    timeout 180 tests/windows/wine-gui-run.sh "$PWD/$out/gui-wineprefix" "$road/Launcher.exe" >"$dir/stdout" 2>"$dir/stderr" || status=$?
  echo "$name: Launcher.exe ran $((SECONDS - started)) s, status $status"
  python3 "$here/check_record.py" $check_options "$dir/record.txt" "$here/$name-expected.txt" "$status" "$dir/stderr" || failed=1
}

# Road 1. The content store: takes connections and never answers.
python3 -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$road/silent-port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$road/silent-port" ] && break; sleep 0.1; done
play road "" ORLIX_CONTENT_URL="https://127.0.0.1:$(cat "$road/silent-port")"

# Road 2. The development services with the sample game, whose Orlix.exe is
# the recording stand-in game (published signed with the development content
# key, which the launcher is given), and a newer launcher on the update host.
services="$road/services"
mkdir -p "$services"
python3 tools/sample-game/publish_sample_game.py "$services/content" --pad-kib 256 \
  --game-exe "$out/bin/game_recorder.exe" >/dev/null
start_devservices "$services"
mkdir -p "$services/update/packages"
cp "$out/bin/game_recorder.exe" "$services/update/packages/Launcher-9.0.0.exe"
python3 tools/signing/sign_update.py --package "$services/update/packages/Launcher-9.0.0.exe" --version 9.0.0 \
  --url "$(service_setting ORLIX_UPDATE_URL | sed 's|/update.json$||')/packages/Launcher-9.0.0.exe" \
  --platform windows-x86_64 --manifest "$services/update/update.json" --notes "host road" >/dev/null
game_record="$services/game-record.txt"
play services-road --split-batches \
  ORLIX_CA_FILE="$(on_drive_z "$(service_setting ORLIX_CA_FILE)")" \
  ORLIX_ACCOUNT_URL="$(service_setting ORLIX_ACCOUNT_URL)" \
  ORLIX_CONTENT_URL="$(service_setting ORLIX_CONTENT_URL)" \
  ORLIX_CONTENT_PUBKEY="$(service_setting ORLIX_CONTENT_PUBKEY)" \
  ORLIX_UPDATE_URL="$(service_setting ORLIX_UPDATE_URL)" \
  ORLIX_GAME_RECORD="$(on_drive_z "$game_record")"

# What the game got: a launcher token the account service takes once for the
# demo account (never printed), in the install directory the calls named.
python3 - "$game_record" "$(service_setting ORLIX_ACCOUNT_URL)" "$(service_setting ORLIX_CA_FILE)" \
  "$out/gui-wineprefix/drive_c/orlix-host-road/services-game" <<'PY' || failed=1
import json, ssl, sys, urllib.error, urllib.request
from pathlib import Path
record_path, account_url, ca_file, install_dir = sys.argv[1:]
failures = []
try:
    token, game_dir = open(record_path, encoding="utf-8").read().splitlines()[:2]
except (FileNotFoundError, ValueError):
    token, game_dir = "", ""
    failures.append("the game left no record")
if game_dir and game_dir.lower() != "c:\\orlix-host-road\\services-game":
    failures.append("the game ran from " + game_dir)
if token:
    request = urllib.request.Request(account_url + "/auth/redeem-launcher-token", method="POST",
                                     data=json.dumps({"token": token}).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, context=ssl.create_default_context(cafile=ca_file), timeout=30) as answer:
            redeemed = json.load(answer)
    except urllib.error.HTTPError as error:
        redeemed = {"status": error.code}
    if redeemed != {"valid": True, "username": "demo@orlix.dev"}:
        failures.append(f"the game's token was not redeemed for the demo account: {redeemed}")
elif not failures:
    failures.append("the game got an empty token")
version = Path(install_dir, "version.txt")
if not version.exists() or version.read_text() != "1.2.0":
    failures.append("version.txt of the install is not 1.2.0")
for failure in failures:
    print("FAILED: " + failure)
if not failures:
    print("ok: the game got a launcher token the account service redeems for the demo account; install at 1.2.0")
sys.exit(1 if failures else 0)
PY
# Road 3. The content store of road 1, which never answers, keeps the
# download running; the message box's text goes to a file.
box="$road/recovery-road/message-box.txt"
play recovery-road "--status 1" ORLIX_CONTENT_URL="https://127.0.0.1:$(cat "$road/silent-port")" \
  ORLIX_TEST_NO_MESSAGE_BOX=0 ORLIX_TEST_MESSAGE_BOX_TEXT="$(on_drive_z "$box")"
expected_box="The launcher's page stopped working. Please start Orlix Launcher again."
if [ "$(cat "$box" 2>/dev/null)" = "$expected_box" ]; then
  echo "ok: the message box says: $expected_box"
else
  echo "FAILED: the message box said: $(cat "$box" 2>/dev/null || echo '<nothing>')"
  failed=1
fi

exit $failed
