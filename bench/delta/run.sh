#!/usr/bin/env bash
# Delta benchmark: the update of a game of about 3 GB (bench/delta/make_game.py:
# four packs of 110-170 MB, one pack of 2 GB, a 25 MB executable and 400 small
# files) from 1.0.0 to 1.1.0, which replaces ranges of one pack in place,
# inserts into two (shifting the rest) and rebuilds the executable. Prints,
# side by side in one run:
#   - today's patch archive (every changed file and manifest.txt through the
#     publishing tool's own writer, as a push packs it);
#   - our delta archive: bytes, creation time and peak RSS (delta_bench make:
#     the studio's own code, after the file lists are known);
#   - xdelta3 -9 with a source window covering each file, rdiff signature +
#     delta + zstd -19, and zstd --patch-from --long=31 over the changed files:
#     bytes, time and peak RSS;
#   - the launcher's delta road installing the step over a copy of 1.0.0
#     (delta_bench apply: the code download_update runs once the archive is
#     downloaded), beside xdelta3 -d and rdiff patch applying the same change
#     to copies of the files: wall time and peak RSS;
# and the figures against the goals.
#
# Usage: bench/delta/run.sh [WORK_DIR] [SCALE]   (default build/bench-delta, 1;
# needs about 2.5 times SCALE times 3 GB of disk). The builds are made once
# and kept in WORK_DIR/builds; everything else is made anew and removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
work=${1:-build/bench-delta}
scale=${2:-1}
mkdir -p "$work"
work=$(cd "$work" && pwd)

for tool in xdelta3 rdiff zstd openssl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done
echo "building delta_bench..." >&2
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target delta_bench >/dev/null
bench="$repo/build/bin/delta_bench"

if [ ! -f "$work/builds/ready" ] || [ "$(cat "$work/builds/ready")" != "$scale" ]; then
  echo "writing the two builds (once; kept in $work/builds)..." >&2
  rm -rf "$work/builds"
  python3 bench/delta/make_game.py "$work" "$scale"
fi
old="$work/builds/1.0.0"
new="$work/builds/1.1.0"
run="$work/run"
rm -rf "$run"
mkdir -p "$run"
trap 'rm -rf "$run"' EXIT

# The files the update changes: those that are no longer hard links of 1.0.0's.
changed=()
while IFS= read -r path; do changed+=("$path"); done < <(cd "$new" && find . -type f -links 1 | sed 's|^\./||' | sort)
changed_bytes=0
for path in "${changed[@]}"; do changed_bytes=$((changed_bytes + $(stat -c %s "$new/$path"))); done

# timed NAME COMMAND...: runs it under GNU time; sets seconds and rss_kb.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$run/time-$name" "$@" >"$run/out-$name"
  read -r seconds rss_kb <"$run/time-$name"
}
# Sums of time and the largest peak RSS over several commands of one tool.
declare -A total_s peak_kb total_bytes
add() {  # add TOOL: adds the last timed run
  total_s[$1]=$(awk -v a="${total_s[$1]:-0}" -v b="$seconds" 'BEGIN { printf "%.2f", a + b }')
  [ "${peak_kb[$1]:-0}" -ge "$rss_kb" ] || peak_kb[$1]=$rss_kb
}

echo "making today's patch archive and our delta archive..." >&2
patch_archive="$run/1.1.0.patch.zip"
timed ours "$bench" make 1.0.0 1.1.0 "$old" "$new" "$patch_archive" "$run/ours/1.1.0.delta.zip"
read -r ours_s ours_bytes ours_deltas ours_wholes patch_bytes <"$run/out-ours"
ours_rss=$rss_kb
rm -f "$patch_archive"

echo "making the peers' deltas of the ${#changed[@]} changed files..." >&2
mkdir -p "$run/xdelta3" "$run/rdiff" "$run/zstd"
for path in "${changed[@]}"; do
  key=$(echo "$path" | tr / _)
  size=$(stat -c %s "$old/$path")
  # The source window covers the whole file (xdelta3 takes at most 2 GiB).
  window=$(( size < 16777216 ? 16777216 : (size > 2147483648 ? 2147483648 : size) ))
  timed x "xdelta3" -9 -f -B "$window" -e -s "$old/$path" "$new/$path" "$run/xdelta3/$key"; add xdelta3
  timed s rdiff signature "$old/$path" "$run/rdiff/$key.sig"; add rdiff
  timed d rdiff delta "$run/rdiff/$key.sig" "$new/$path" "$run/rdiff/$key"; add rdiff
  timed z zstd -q -19 -f "$run/rdiff/$key" -o "$run/rdiff/$key.zst"; add rdiff
  timed p zstd -q -f --long=31 --patch-from="$old/$path" "$new/$path" -o "$run/zstd/$key"; add zstd
done
for tool in xdelta3 zstd; do total_bytes[$tool]=$(du -cb "$run/$tool"/* | tail -n 1 | cut -f1); done
total_bytes[rdiff]=$(du -cb "$run/rdiff"/*.zst | tail -n 1 | cut -f1)

echo "applying: the launcher's delta road, xdelta3 -d, rdiff patch..." >&2
# A virtual machine that hands freed memory back to its host (free page
# reporting) makes the first writer after a pause fault its page cache back
# in from the host, which took up to twice the time here and which no
# player's machine pays: whichever applier ran after a pause would lose. So
# every applier starts just after as many bytes as it makes were written and
# freed.
settle() {  # settle BYTES
  dd if=/dev/zero of="$run/settle" bs=1M count=$(( ($1 >> 20) + 1 )) status=none
  rm -f "$run/settle"
}
# Hard links: the road never writes an installed file in place, it moves
# the old one aside and the new one in.
cp -al "$old" "$run/game"
echo -n 1.0.0 >"$run/game/version.txt"
mkdir -p "$run/game/.patch_tmp"
cp "$run/ours/1.1.0.delta.zip" "$run/game/.patch_tmp/"
sync
settle "$changed_bytes"
timed apply "$bench" apply 1.0.0 1.1.0 "$run/game/.patch_tmp/1.1.0.delta.zip" "$run/game"
apply_s=$seconds apply_rss=$rss_kb
(cd "$new" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$run/expected"
(cd "$run/game" && find . -type f ! -name version.txt ! -name manifest.txt -print0 | sort -z | xargs -0 sha256sum) >"$run/got"
cmp -s "$run/expected" "$run/got" || { echo "the launcher's tree differs from the build" >&2; exit 1; }
rm -rf "$run/game"
mkdir -p "$run/applied"
for path in "${changed[@]}"; do
  key=$(echo "$path" | tr / _)
  settle "$(stat -c %s "$new/$path")"
  timed xd xdelta3 -d -f -s "$old/$path" "$run/xdelta3/$key" "$run/applied/$key"; add xdelta3-d
  rm -f "$run/applied/$key"
  settle "$(stat -c %s "$new/$path")"
  timed rp rdiff patch "$old/$path" "$run/rdiff/$key" "$run/applied/$key"; add rdiff-patch
  rm -f "$run/applied/$key"
done

mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "Update 1.0.0 -> 1.1.0: ${#changed[@]} changed files, $(mb "$changed_bytes"), scale $scale"
printf '%-44s %14s %10s %10s\n' "making" "bytes" "time" "peak RSS"
printf '%-44s %14s %10s %10s\n' "today's patch archive" "$(mb "$patch_bytes")" "" ""
printf '%-44s %14s %10s %10s\n' "our delta archive ($ours_deltas deltas, $ours_wholes whole)" "$(mb "$ours_bytes")" "${ours_s} s" "$(mib "$ours_rss")"
printf '%-44s %14s %10s %10s\n' "xdelta3 -9, window over each file" "$(mb "${total_bytes[xdelta3]}")" "${total_s[xdelta3]} s" "$(mib "${peak_kb[xdelta3]}")"
printf '%-44s %14s %10s %10s\n' "rdiff signature + delta, zstd -19" "$(mb "${total_bytes[rdiff]}")" "${total_s[rdiff]} s" "$(mib "${peak_kb[rdiff]}")"
printf '%-44s %14s %10s %10s\n' "zstd --long=31 --patch-from" "$(mb "${total_bytes[zstd]}")" "${total_s[zstd]} s" "$(mib "${peak_kb[zstd]}")"
printf '%-44s %14s %10s %10s\n' "applying" "" "time" "peak RSS"
printf '%-44s %14s %10s %10s\n' "the launcher's delta road (whole step)" "" "${apply_s} s" "$(mib "$apply_rss")"
printf '%-44s %14s %10s %10s\n' "xdelta3 -d (changed files)" "" "${total_s[xdelta3-d]} s" "$(mib "${peak_kb[xdelta3-d]}")"
printf '%-44s %14s %10s %10s\n' "rdiff patch (changed files)" "" "${total_s[rdiff-patch]} s" "$(mib "${peak_kb[rdiff-patch]}")"
echo
echo "goals:"
echo "  delta bytes / xdelta3's:        $(ratio "$ours_bytes" "${total_bytes[xdelta3]}") (at most 1.25)"
echo "  creation time / xdelta3's:      $(ratio "$ours_s" "${total_s[xdelta3]}") (at most 2)"
echo "  creation peak RSS:              $(mib "$ours_rss") (under 1024 MiB)"
echo "  applying peak RSS:              $(mib "$apply_rss") (under 32 MiB)"
echo "  applying time / rdiff patch's:  $(ratio "$apply_s" "${total_s[rdiff-patch]}") (at most 1.5)"
