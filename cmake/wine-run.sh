#!/bin/sh
# Runs one Windows program under Wine for CTest: wine-run.sh PREFIX PROGRAM [ARGS...]
# Wine's helper processes (services, explorer) outlive the program and would
# keep CTest's output pipe open until its time-out, so the program's output
# goes to a file first and is printed once it has ended.
set -u
prefix=$1
shift
log=$(mktemp)
status=0
env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
  wine "$@" >"$log" 2>&1 </dev/null || status=$?
cat "$log"
rm -f "$log"
exit "$status"
