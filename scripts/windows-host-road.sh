#!/usr/bin/env bash
# Launcher.exe under Wine with the stand-in WebView2 runtime
# (tests/windows/webview2_standin/): the launcher of the windows preset, in a
# directory of its own beside the stand-in's WebView2Loader.dll, plays the
# road of road-calls.jsonl -- the page and its two assets through the host's
# resource handler, a foreign navigation, a new window and a foreign
# document's call refused, bridge calls answered or refused (ACL, unknown
# names, argument errors), an event batch before the answer of the call that
# emitted it, and last a download whose catalogue never comes (a server that
# accepts and stays silent) with the window closed while it runs, which must
# end the process at once with status 0 -- and the stand-in's record must
# match road-expected.txt line by line. Exit 0 when green.
#   scripts/windows-host-road.sh
# Runs under xvfb-run (Wine needs a display for the window) in the prefix the
# windows preset keeps for window-making programs, build/windows/gui-wineprefix
# (tests/windows/wine-gui-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
here=tests/windows/webview2_standin
out=build/windows

if [ ! -f "$out/CMakeCache.txt" ]; then
  ORLIX_WINDOWS_PREFIX=$(scripts/windows-libs.sh | tail -n 1) cmake --preset windows >/dev/null
fi
nice cmake --build --preset windows --target Launcher webview2_standin >/dev/null

road="$out/host-road"
rm -rf "$road"
mkdir -p "$road"
cp "$out/bin/Launcher.exe" "$road/"
cp "$out/tests/webview2-standin/WebView2Loader.dll" "$road/"
cp "$here/road-calls.jsonl" "$road/calls.jsonl"
# The page the launcher carries: the front end's build when there is a front end.
if [ -f ui/package.json ]; then page_dir=ui/dist; else page_dir=tests/host/page; fi

# A path as Wine's drive Z: shows it.
on_drive_z() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# The content store of the road: takes connections and never answers.
python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$road/silent-port" &
silent=$!
trap 'kill "$silent" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$road/silent-port" ] && break; sleep 0.1; done

status=0
started=$SECONDS
ORLIX_CONTENT_URL="https://127.0.0.1:$(cat "$road/silent-port")" \
ORLIX_STANDIN_RECORD=$(on_drive_z "$road/record.txt") \
ORLIX_STANDIN_CALLS=$(on_drive_z "$road/calls.jsonl") \
ORLIX_STANDIN_PAGE_DIR=$(on_drive_z "$page_dir") \
ORLIX_TEST_NO_MESSAGE_BOX=1 \
  timeout 180 tests/windows/wine-gui-run.sh "$PWD/$out/gui-wineprefix" "$road/Launcher.exe" >"$road/stdout" 2>"$road/stderr" || status=$?
echo "Launcher.exe ran $((SECONDS - started)) s, status $status"

python3 - "$road/record.txt" "$here/road-expected.txt" "$status" "$road/stderr" <<'PY'
import re, sys
record_path, expected_path, status, stderr_path = sys.argv[1:]
try:
    record = open(record_path, encoding="utf-8").read().splitlines()
except FileNotFoundError:
    record = []
expected = [l for l in open(expected_path, encoding="utf-8").read().splitlines() if l and not l.startswith("#")]
failures = []
if status != "0":
    failures.append(f"Launcher.exe ended with status {status}, expected 0 (the stand-in closes the window)")
for i in range(max(len(record), len(expected))):
    got = record[i] if i < len(record) else "<nothing>"
    want = expected[i] if i < len(expected) else "<nothing>"
    if i < len(expected) and i < len(record) and re.fullmatch(want, got):
        print(f"ok: {got}")
        continue
    failures.append(f"line {i + 1}\n  got:      {got}\n  expected: {want}")
for f in failures:
    print("FAILED: " + f)
if failures:
    print("--- launcher's stderr:")
    print(open(stderr_path, encoding="utf-8", errors="replace").read())
sys.exit(1 if failures else 0)
PY
