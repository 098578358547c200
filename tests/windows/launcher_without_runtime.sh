#!/usr/bin/env bash
# Launcher.exe on a machine without the WebView2 runtime: a copy of it in a
# directory with no WebView2Loader.dll ends with the fixed start-up text on
# stderr and status 1 (the message box switched off for the test), instead of
# showing nothing. Wine needs a display for the window: run under xvfb-run.
#   launcher_without_runtime.sh LAUNCHER_EXE WINEPREFIX
set -euo pipefail
launcher=$1
prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/orlix-no-runtime-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$launcher" "$work/Launcher.exe"
[ ! -e "$work/WebView2Loader.dll" ]

status=0
ORLIX_TEST_NO_MESSAGE_BOX=1 "$here/wine-gui-run.sh" "$prefix" "$work/Launcher.exe" >"$work/stdout" 2>"$work/stderr" || status=$?
# The launcher's text is the first line; Wine's own lines (fixme:, err:) are
# left out, and what the X server's end makes Wine print afterwards varies.
text=$(tr -d '\r' <"$work/stderr" | grep -v -E '^[0-9a-f]+:(fixme|err|warn|trace):' | head -n 1 || true)

expected='error while running application: WebView2Loader\.dll could not be loaded: .+ \(os error 126\)'
failed=0
if [ "$status" -ne 1 ]; then
  echo "FAILED: exit status $status, expected 1"
  failed=1
fi
if ! python3 -c 'import re, sys; sys.exit(0 if re.fullmatch(sys.argv[2], sys.argv[1]) else 1)' "$text" "$expected"; then
  printf 'FAILED: stderr\n  got:      %s\n  expected: %s\n' "$text" "$expected"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "ok: without a loader, Launcher.exe ends with status 1 and: $text"
exit "$failed"
