#!/usr/bin/env bash
# Extraction benchmark: the launcher's own extraction (zip_extract_bench runs
# extract_archive: decoding on one thread, writing on another) against unzip -q,
# 7zz x and bsdtar -xf on the same game-like archive (about 2,000 entries, 1 GB
# unpacked, deflate level 6). Prints the median wall time, throughput, CPU time
# and peak RSS of each, and each tool's time against ours. ZLIB=1 also times
# our reader built with zlib's inflate instead of ISA-L's, which is how the
# deflate library was chosen (a second full build).
#
# Usage: bench/extract/run.sh [WORK_DIR]   (default build/bench-extract; needs ~4 GB)
# RUNS=n sets the runs per tool (the median is shown; default 5). The tools
# take turns round by round.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
work="${1:-build/bench-extract}"
runs="${RUNS:-5}"
with_zlib="${ZLIB:-0}"
mkdir -p "$work"
work=$(cd "$work" && pwd)

for tool in unzip 7zz bsdtar /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done

echo "building the bench tool..." >&2
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target zip_extract_bench >/dev/null
if [ "$with_zlib" = 1 ]; then
  cmake -S . -B build/bench-zlib -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_ZIP_DEFLATE=zlib \
    -DORLIX_BUILD_TESTS=OFF -DORLIX_BUILD_SHELL=OFF >/dev/null
  cmake --build build/bench-zlib --target zip_extract_bench >/dev/null
fi

if [ ! -f "$work/game.zip" ] || [ ! -f "$work/game-quarter.zip" ]; then
  echo "writing the archives (once; kept in $work)..." >&2
  python3 bench/extract/make_archive.py "$work"
fi

# Times one extraction into a fresh directory; prints "wall_s max_rss_kb cpu_s".
measure() {
  local out="$work/out"
  rm -rf "$out"
  mkdir -p "$out"
  sync
  /usr/bin/time -o "$work/time.txt" -f "%e %M %U %S" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{print $1, $2, $3 + $4}' "$work/time.txt"
}

calc() { awk "BEGIN{print $1}"; }

# One extraction by the tool named by key.
measure_tool() {
  case "$1" in
    ours) measure "$repo/build/bin/zip_extract_bench" "$archive" "$work/out" ;;
    zlib) measure "$repo/build/bench-zlib/bin/zip_extract_bench" "$archive" "$work/out" ;;
    unzip) measure unzip -q "$archive" -d "$work/out" ;;
    7zz) measure 7zz x -y -bd -bso0 "-o$work/out" "$archive" ;;
    bsdtar) measure bsdtar -xf "$archive" -C "$work/out" ;;
    quarter) measure "$repo/build/bin/zip_extract_bench" "$work/game-quarter.zip" "$work/out" ;;
  esac
}

# The median wall time and CPU time of a tool's runs, and its largest peak RSS.
summarise() {
  printf '%s' "${samples[$1]}" | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
print(statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows), statistics.median(float(r[2]) for r in rows))'
}

verify_against_unzip() {
  local ours="$work/verify-ours" theirs="$work/verify-unzip"
  rm -rf "$ours" "$theirs"
  mkdir -p "$ours" "$theirs"
  "$repo/build/bin/zip_extract_bench" "$work/game.zip" "$ours"
  unzip -q "$work/game.zip" -d "$theirs"
  diff -r "$ours" "$theirs" >/dev/null || { echo "our extraction differs from unzip's" >&2; exit 1; }
  rm -rf "$ours" "$theirs"
}

archive="$work/game.zip"
unpacked=$(python3 -c "import zipfile,sys; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))" "$archive")
entries=$(python3 -c "import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))" "$archive")
packed=$(stat -c %s "$archive")

verify_against_unzip
cat "$archive" >/dev/null  # every tool reads it from the page cache

declare -A time rss cpu

# The tools take turns, round after round, so that a machine whose load
# changes during the run weighs on all of them alike.
keys=(ours unzip 7zz bsdtar quarter)
[ "$with_zlib" = 1 ] && keys+=(zlib)
declare -A samples
for _ in $(seq "$runs"); do
  for key in "${keys[@]}"; do samples[$key]+="$(measure_tool "$key")"$'\n'; done
done
for key in "${keys[@]}"; do read -r time[$key] rss[$key] cpu[$key] < <(summarise "$key"); done
rm -rf "$work/out"

printf '\nArchive: %s entries, %.0f MB unpacked, %.0f MB packed (deflate level 6); median of %s runs; %s cores\n\n' \
  "$entries" "$(calc "$unpacked / 1000000")" "$(calc "$packed / 1000000")" "$runs" "$(nproc)"
printf '| %-28s | %8s | %10s | %8s | %13s | %12s |\n' "Tool" "Wall s" "MB/s" "CPU s" "Peak RSS MiB" "ours vs it"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..30})" "----------" "------------" "----------" "---------------" "--------------"
row() {
  local label=$1 key=$2
  local t=${time[$key]} r=${rss[$key]} c=${cpu[$key]}
  printf '| %-28s | %8.2f | %10.0f | %8.2f | %13.1f | %11.2fx |\n' "$label" "$t" \
    "$(calc "$unpacked / 1000000 / $t")" "$c" "$(calc "$r / 1024")" "$(calc "$t / ${time[ours]}")"
}
row "ours (ISA-L inflate)" ours
[ "$with_zlib" = 1 ] && row "ours (zlib inflate)" zlib
row "unzip -q (Info-ZIP)" unzip
row "7zz x" 7zz
row "bsdtar -xf" bsdtar
printf '\n"ours vs it" is the tool'"'"'s wall time divided by ours: above 1 means we are faster.\n'
printf 'CPU s is user plus system time; it shifts less than wall time on a busy machine (load now: %s).\n' \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'Peak RSS of ours on a quarter of the data: %.1f MiB (full archive: %.1f MiB).\n' \
  "$(calc "${rss[quarter]} / 1024")" "$(calc "${rss[ours]} / 1024")"
printf 'Ours against bsdtar: %.2fx its wall time (goal: at most 0.60x); peak RSS %.1f MiB (goal: under 30 MiB).\n' \
  "$(calc "${time[ours]} / ${time[bsdtar]}")" "$(calc "${rss[ours]} / 1024")"
