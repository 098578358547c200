#!/usr/bin/env bash
# Publishing benchmark: orlix-publish push on the game of bench/extract (about
# 2,000 files, 1 GB), as a base into an empty directory store and as a patch
# (5 % of the files changed, chosen by a fixed seed) onto that base, beside
# `zip -r -6` and `7zz a -tzip -mx=5` packing the same folder. A push packs,
# proves every path the new catalogue offers with the launcher's own install
# code, and publishes; the peers only pack. Prints the median wall time, CPU
# time, the largest peak RSS and the output size of each, and the figures
# against their goals.
#
# Usage: bench/publish/run.sh [--runs N] [WORK_DIR]   (default build/bench-publish; needs ~5 GB)
# --runs N (or RUNS=N) sets the runs per tool (the median is shown; default 3);
# the tools take turns round by round. The game comes from bench/extract's
# archive, made once in EXTRACT_WORK (default build/bench-extract) and shared
# with that benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
runs="${RUNS:-3}"
work=build/bench-publish
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    -*) echo "usage: bench/publish/run.sh [--runs N] [WORK_DIR]" >&2; exit 2 ;;
    *) work=$1; shift ;;
  esac
done
extract_work="${EXTRACT_WORK:-build/bench-extract}"
mkdir -p "$work" "$extract_work"
work=$(cd "$work" && pwd)
extract_work=$(cd "$extract_work" && pwd)

for tool in zip 7zz unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done

echo "building orlix-publish..." >&2
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target orlix-publish >/dev/null
publish="$repo/build/bin/orlix-publish"

if [ ! -f "$extract_work/game.zip" ]; then
  echo "writing bench/extract's archives (once; kept in $extract_work)..." >&2
  python3 bench/extract/make_archive.py "$extract_work"
fi

# The build folders: 1.0.0 is the archive's content without its manifest.txt
# (the tool writes its own); 1.1.0 shares its files through hard links except
# the changed ones, which are new files (so 1.0.0 keeps its bytes).
base_build="$work/builds/1.0.0"
patch_build="$work/builds/1.1.0"
if [ ! -f "$work/builds/ready" ]; then
  echo "unpacking the game and making the patched build (once; kept in $work/builds)..." >&2
  rm -rf "$work/builds"
  mkdir -p "$base_build"
  unzip -q "$extract_work/game.zip" -d "$base_build"
  rm "$base_build/manifest.txt"
  cp -al "$base_build" "$patch_build"
  python3 - "$patch_build" <<'PY'
import os, random, sys
from pathlib import Path
build = Path(sys.argv[1])
files = sorted(p.relative_to(build).as_posix() for p in build.rglob("*") if p.is_file())
rng = random.Random(20261217)
count = max(1, round(len(files) * 0.05))
for name in rng.sample(files, count):
    data = bytearray((build / name).read_bytes())
    # A change somewhere inside, as a rebuilt asset would have: a few KiB rewritten.
    start = rng.randrange(max(1, len(data) - 4096))
    data[start:start + 4096] = rng.randbytes(min(4096, len(data) - start))
    fresh = build / (name + ".new")
    fresh.write_bytes(bytes(data))
    os.replace(fresh, build / name)
print(f"{count} of {len(files)} files changed", file=sys.stderr)
PY
  touch "$work/builds/ready"
fi
files=$(find "$base_build" -type f | wc -l)
unpacked=$(du -sb "$base_build" | cut -f1)
changed=$(find "$patch_build" -type f -links 1 | wc -l)

# The store the patch pushes go onto: the base published once.
if [ ! -f "$work/store-base/version-history.json" ]; then
  echo "publishing the base once for the patch runs..." >&2
  rm -rf "$work/store-base"
  "$publish" push --store "$work/store-base" --build "$base_build" --version 1.0.0 --base >/dev/null 2>&1
fi

# Times one command; prints "wall_s max_rss_kb cpu_s".
measure() {
  sync
  /usr/bin/time -o "$work/time.txt" -f "%e %M %U %S" "$@" >"$work/tool.out" 2>&1 </dev/null ||
    { echo "failed: $*" >&2; tail -20 "$work/tool.out" >&2; exit 1; }
  awk '{print $1, $2, $3 + $4}' "$work/time.txt"
}

declare -A size
# One run of the tool named by key, on fresh output.
measure_tool() {
  local out="$work/out"
  rm -rf "$out"
  mkdir -p "$out"
  case "$1" in
    base)
      measure "$publish" push --store "$out/store" --build "$base_build" --version 1.0.0 --base
      size[base]=$(stat -c %s "$out/store/windows/1.0.0.base.zip") ;;
    patch)
      cp -a "$work/store-base" "$out/store"
      measure "$publish" push --store "$out/store" --build "$patch_build" --version 1.1.0
      size[patch]=$(stat -c %s "$out/store/windows/1.1.0.patch.zip") ;;
    zip)
      measure sh -c 'cd "$1" && exec zip -q -r -6 "$2" .' zip "$base_build" "$out/game.zip"
      size[zip]=$(stat -c %s "$out/game.zip") ;;
    7zz)
      measure sh -c 'cd "$1" && exec 7zz a -tzip -mx=5 -bd -bso0 -bsp0 "$2" .' 7zz "$base_build" "$out/game.zip"
      size[7zz]=$(stat -c %s "$out/game.zip") ;;
  esac
}

# The median wall time and CPU time of a tool's runs, and its largest peak RSS.
summarise() {
  printf '%s' "${samples[$1]}" | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
print(statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows), statistics.median(float(r[2]) for r in rows))'
}
calc() { awk "BEGIN{print $1}"; }

find "$base_build" "$patch_build" -type f -exec cat {} + >/dev/null  # every tool reads from the page cache

keys=(base patch zip 7zz)
declare -A samples time rss cpu
for round in $(seq "$runs"); do
  for key in "${keys[@]}"; do
    # A direct assignment: $(...) would keep the sizes in a subshell.
    measure_tool "$key" >"$work/sample.txt"
    samples[$key]+="$(cat "$work/sample.txt")"$'\n'
  done
  echo "round $round of $runs done" >&2
done
rm -rf "$work/out"
for key in "${keys[@]}"; do read -r time[$key] rss[$key] cpu[$key] < <(summarise "$key"); done

printf '\nGame: %s files, %.0f MB; patch: %s files changed; median of %s runs; %s cores\n\n' \
  "$files" "$(calc "$unpacked / 1000000")" "$changed" "$runs" "$(nproc)"
printf '| %-50s | %8s | %8s | %13s | %10s | %10s |\n' "Tool" "Wall s" "CPU s" "Peak RSS MiB" "Output MB" "vs 7zz"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..52})" "----------" "----------" "---------------" "------------" "------------"
row() {
  local label=$1 key=$2
  printf '| %-50s | %8.2f | %8.2f | %13.1f | %10.1f | %9.2fx |\n' "$label" "${time[$key]}" "${cpu[$key]}" \
    "$(calc "${rss[$key]} / 1024")" "$(calc "${size[$key]} / 1000000")" "$(calc "${time[$key]} / ${time[7zz]}")"
}
row "orlix-publish push --base (pack, prove, publish)" base
row "orlix-publish push, patch (5 % of files changed)" patch
row "zip -r -6 (packs only)" zip
row "7zz a -tzip -mx=5 (packs only)" 7zz
printf '\n"vs 7zz" is the wall time against 7zz'"'"'s. CPU s is user plus system time; load now: %s.\n' \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
verdict() { awk "BEGIN{exit !($1)}" && echo "met" || echo "MISSED"; }
printf 'Base push time against 7zz packing alone: %.2fx (goal: at most 1.25x) %s\n' \
  "$(calc "${time[base]} / ${time[7zz]}")" "$(verdict "${time[base]} <= 1.25 * ${time[7zz]}")"
printf 'Base archive size against zip -6: %.3fx (goal: at most 1.05x) %s\n' \
  "$(calc "${size[base]} / ${size[zip]}")" "$(verdict "${size[base]} <= 1.05 * ${size[zip]}")"
printf 'Peak RSS of the pushes: %.1f MiB base, %.1f MiB patch (goal: under 64 MiB) %s\n' \
  "$(calc "${rss[base]} / 1024")" "$(calc "${rss[patch]} / 1024")" \
  "$(verdict "${rss[base]} < 65536 && ${rss[patch]} < 65536")"
printf 'Patch size against the base: %.2f %% (goal: under 6 %%) %s\n' \
  "$(calc "100 * ${size[patch]} / ${size[base]}")" "$(verdict "${size[patch]} < 0.06 * ${size[base]}")"
