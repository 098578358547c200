#!/usr/bin/env bash
# Extraction benchmark: our ZIP reader (through zip_extract_bench, which writes
# entries to disk the way the launcher does) against unzip -q, 7zz x and
# bsdtar -xf on the same game-like archive (about 2,000 entries, 1 GB unpacked,
# deflate level 6). Prints wall time, throughput and peak RSS of each, and our
# ratio to each. Also times our reader built with zlib's inflate instead of
# ISA-L's, which is how the deflate library was chosen.
#
# Usage: bench/extract/run.sh [WORK_DIR]   (default build/bench-extract; needs ~4 GB)
# RUNS=n sets the runs per tool (best of n is shown; default 3).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
work="${1:-build/bench-extract}"
runs="${RUNS:-3}"
mkdir -p "$work"
work=$(cd "$work" && pwd)

for tool in unzip 7zz bsdtar /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done

echo "building the bench tool (ISA-L and zlib inflate)..." >&2
cmake --preset default >/dev/null
cmake --build --preset default --target zip_extract_bench >/dev/null
cmake -S . -B build/bench-zlib -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_ZIP_DEFLATE=zlib \
  -DORLIX_BUILD_TESTS=OFF -DORLIX_BUILD_SHELL=OFF >/dev/null
cmake --build build/bench-zlib --target zip_extract_bench >/dev/null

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

# Best wall time of the runs, with that run's peak RSS and CPU time.
best_of() {
  local best="" t rss cpu
  for _ in $(seq "$runs"); do
    read -r t rss cpu < <(measure "$@")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < ${best%% *})}"; then best="$t $rss $cpu"; fi
  done
  echo "$best"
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
read -r time[ours] rss[ours] cpu[ours] < <(best_of "$repo/build/bin/zip_extract_bench" "$archive" "$work/out")
read -r time[zlib] rss[zlib] cpu[zlib] < <(best_of "$repo/build/bench-zlib/bin/zip_extract_bench" "$archive" "$work/out")
read -r time[unzip] rss[unzip] cpu[unzip] < <(best_of unzip -q "$archive" -d "$work/out")
read -r time[7zz] rss[7zz] cpu[7zz] < <(best_of 7zz x -y -bd -bso0 "-o$work/out" "$archive")
read -r time[bsdtar] rss[bsdtar] cpu[bsdtar] < <(best_of bsdtar -xf "$archive" -C "$work/out")
read -r time[quarter] rss[quarter] cpu[quarter] < <(best_of "$repo/build/bin/zip_extract_bench" "$work/game-quarter.zip" "$work/out")
rm -rf "$work/out"

printf '\nArchive: %s entries, %.0f MB unpacked, %.0f MB packed (deflate level 6); best of %s runs; %s cores\n\n' \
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
row "ours (zlib inflate)" zlib
row "unzip -q (Info-ZIP)" unzip
row "7zz x" 7zz
row "bsdtar -xf" bsdtar
printf '\n"ours vs it" is the tool'"'"'s wall time divided by ours: above 1 means we are faster.\n'
printf 'CPU s is user plus system time; it shifts less than wall time on a busy machine (load now: %s).\n' \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'Peak RSS of ours on a quarter of the data: %.1f MiB (full archive: %.1f MiB).\n' \
  "$(calc "${rss[quarter]} / 1024")" "$(calc "${rss[ours]} / 1024")"
