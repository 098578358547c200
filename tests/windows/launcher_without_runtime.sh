#!/usr/bin/env bash
# Launcher.exe whose WebView2Loader.dll is missing or damaged (a copy in a
# directory with no loader, and one beside a "loader" that is no DLL): each
# ends with status 1, the fixed start-up text on stderr, and a message box
# that says one of the launcher's files is missing or damaged -- not that the
# WebView2 runtime is missing -- with the stderr text as its details (the box's
# text goes to a file for the test, ORLIX_TEST_MESSAGE_BOX_TEXT). Wine needs a
# display for the window: run under xvfb-run.
#   launcher_without_runtime.sh LAUNCHER_EXE WINEPREFIX
set -euo pipefail
launcher=$1
prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/orlix-no-loader-XXXXXX")
trap 'rm -rf "$work"' EXIT

box_text='Orlix Launcher cannot start because one of its files is missing or damaged. Please reinstall Orlix Launcher.'
failed=0

# run_case NAME STDERR_PATTERN: runs $work/NAME/Launcher.exe and checks it.
run_case() {
  local name=$1 expected=$2 dir="$work/$1" status=0 text box
  ORLIX_TEST_MESSAGE_BOX_TEXT="Z:${dir//\//\\}\\box.txt" \
    "$here/wine-gui-run.sh" "$prefix" "$dir/Launcher.exe" >"$dir/stdout" 2>"$dir/stderr" || status=$?
  # The launcher's text is the first line; Wine's own lines (fixme:, err:) are
  # left out, and what the X server's end makes Wine print afterwards varies.
  text=$(tr -d '\r' <"$dir/stderr" | grep -v -E '^[0-9a-f]+:(fixme|err|warn|trace):' | head -n 1 || true)
  box=$(cat "$dir/box.txt" 2>/dev/null || echo "(no message box)")
  local ok=1
  if [ "$status" -ne 1 ]; then
    echo "FAILED ($name): exit status $status, expected 1"
    ok=0
  fi
  if ! python3 -c 'import re, sys; sys.exit(0 if re.fullmatch(sys.argv[2], sys.argv[1]) else 1)' "$text" "$expected"; then
    printf 'FAILED (%s): stderr\n  got:      %s\n  expected: %s\n' "$name" "$text" "$expected"
    ok=0
  fi
  if [ "$box" != "$box_text"$'\n\nDetails: '"$text" ]; then
    printf 'FAILED (%s): message box\n  got:      %s\n  expected: %s\n\nDetails: %s\n' "$name" "$box" "$box_text" "$text"
    ok=0
  fi
  if [ "$ok" -eq 1 ]; then
    echo "ok ($name): Launcher.exe ends with status 1 and: $text"
  else
    failed=1
  fi
}

mkdir "$work/missing" "$work/damaged"
cp "$launcher" "$work/missing/Launcher.exe"
cp "$launcher" "$work/damaged/Launcher.exe"
# The libraries the launcher links as DLLs of their own stay beside it.
cp "$(dirname "$launcher")/librsync.dll" "$work/missing/"
cp "$(dirname "$launcher")/librsync.dll" "$work/damaged/"
printf 'not a DLL\n' >"$work/damaged/WebView2Loader.dll"

run_case missing 'error while running application: WebView2Loader\.dll could not be loaded: .+ \(os error 126\)'
run_case damaged 'error while running application: WebView2Loader\.dll could not be loaded: .+ \(os error [0-9]+\)'
echo "message box: $box_text"
exit "$failed"
