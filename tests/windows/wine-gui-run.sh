#!/usr/bin/env bash
# Runs one Windows program that makes windows, under Wine on a display of its
# own (xvfb-run), in the Wine prefix PREFIX kept for such programs:
#   wine-gui-run.sh PREFIX PROGRAM [ARGS...]
# Exits with the program's status; its stdout and stderr are the program's.
# Wine's desktop process binds to the display of the run that started it, so
# each run starts with no server of the prefix running and ends its server
# before its display goes; the test stage's persistent server for its own
# prefix is never this one.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -k 2>/dev/null || true
exec xvfb-run -a sh -c 'status=0; wine "$@" </dev/null || status=$?; wineserver -k 2>/dev/null; exit $status' wine-gui-run "$@"
