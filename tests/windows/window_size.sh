#!/usr/bin/env bash
# Launcher.exe's window keeps its size: at 100, 125, 150 and 200 % (the
# prefix's HKCU\Control Panel\Desktop LogPixels 96, 120, 144, 192) its client
# area is 900 x 560 logical pixels, its maximise button is drawn disabled (no
# WS_MAXIMIZEBOX beside WS_MINIMIZEBOX), it has no sizing border, and neither
# the system command, a double-click on the caption, a program's ShowWindow
# nor SC_SIZE changes it (window_probe.exe tries each and reads the client
# rectangle). The launcher runs beside the stand-in WebView2 runtime, whose
# page waits until the probe is done. Each scale runs under Xvfb on a
# 2048 x 1536 screen, which holds the window at 200 %. About 15 s a scale.
#   window_size.sh LAUNCHER_EXE STANDIN_LOADER_DLL PROBE_EXE PAGE_DIR WINEPREFIX
set -euo pipefail
launcher=$1
standin=$2
probe=$3
page_dir=$4
prefix=$5
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orlix-window-size-XXXXXX")
log_pixels_are() {
  local hex
  hex=$(printf '%08x' "$1")
  awk -v want="\"LogPixels\"=dword:$hex" '
      /^\[/ { desktop = ($0 ~ /^\[Control Panel\\\\Desktop\]/) }
      desktop && $0 == want { found = 1 }
      END { exit !found }' "$WINEPREFIX/user.reg"
}
# Sets the prefix's scale and waits until the registry holds it. A server
# killed a moment before may still be going away: a "wine reg" that meets it
# writes nothing, so wait for it first and read the value back after.
set_log_pixels() {
  local attempt
  for attempt in 1 2 3; do
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    env -u DISPLAY wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    log_pixels_are "$1" && return 0
  done
  echo "FAILED: the prefix's LogPixels could not be set to $1" >&2
  return 1
}
# The prefix is shared with the other window tests: back to 100 % at the end,
# or the test fails (a later road would run at another scale).
restore() {
  local status=$?
  set_log_pixels 96 || status=1
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT
cp "$launcher" "$work/Launcher.exe"
cp "$standin" "$work/WebView2Loader.dll"
cp "$probe" "$work/window_probe.exe"
echo "await-file ORLIX_TEST_PROBE_DONE" >"$work/calls.jsonl"

on_drive_z() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

failed=0
for dpi in 96 120 144 192; do
  set_log_pixels "$dpi"
  rm -f "$work/done" "$work/record.txt"
  width=$((900 * dpi / 96))
  height=$((560 * dpi / 96))
  client="client=${width}x${height} zoomed=0"
  expected="dpi=$dpi
style maximize_box=0 minimize_box=1 sizing_border=0
start $client
maximize_command $client
caption_double_click $client
show_maximized $client
size_command answered_at_once=1
end $client"
  status=0
  ORLIX_STANDIN_RECORD="$(on_drive_z "$work/record.txt")" \
  ORLIX_STANDIN_CALLS="$(on_drive_z "$work/calls.jsonl")" \
  ORLIX_STANDIN_PAGE_DIR="$(on_drive_z "$page_dir")" \
  ORLIX_TEST_PROBE_DONE="$(on_drive_z "$work/done")" \
  ORLIX_TEST_NO_MESSAGE_BOX=1 \
    timeout 120 xvfb-run -a -s "-screen 0 2048x1536x24" sh -c '
      cd "$1"
      wine Launcher.exe </dev/null >launcher.out 2>&1 &
      launcher=$!
      status=0
      wine window_probe.exe </dev/null >probe.txt 2>/dev/null || status=$?
      touch done
      wait "$launcher" || true
      wineserver -k 2>/dev/null
      exit $status' window-size "$work" || status=$?
  got=$(tr -d '\r' <"$work/probe.txt" 2>/dev/null || true)
  if [ "$status" -ne 0 ] || [ "$got" != "$expected" ]; then
    printf 'FAILED at LogPixels %s (status %s)\n--- expected:\n%s\n--- got:\n%s\n' "$dpi" "$status" "$expected" "$got"
    failed=1
  else
    echo "ok: LogPixels $dpi: client ${width}x${height}, maximising and sizing refused"
  fi
done
exit "$failed"
