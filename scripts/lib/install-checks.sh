# Sourced by the publishing stages, from the repository root, after
# stage-checks.sh (the last output goes to $work/last.out):
#   update_from URL DIR EXPECTED-VERSIONS...: one build/bin/orlix-invoke
#   download_update of DIR from the content store at URL; it must succeed
#   having downloaded exactly the archives of EXPECTED-VERSIONS, in that order.
#   matches_build DIR FOLDER VERSION: DIR holds the build folder FOLDER byte
#   for byte, version.txt names VERSION and manifest.txt lists the folder's
#   files.

update_from() {
  local url=$1 dir=$2 status=0
  shift 2
  ORLIX_CONTENT_URL="$url" build/bin/orlix-invoke download_update "{\"installDir\":\"$dir\"}" \
    >"$work/last.out" 2>&1 </dev/null || status=$?
  python3 - "$work/last.out" "$status" "$@" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1]) if line.startswith("{")]
status, expected = int(sys.argv[2]), sys.argv[3:]
downloaded = []
for line in lines:
    message = line.get("payload", {}).get("message", "")
    if message.startswith("Downloading v"):
        version = message[len("Downloading v"):].rstrip("…")
        if not downloaded or downloaded[-1] != version:
            downloaded.append(version)
if status != 0 or not lines or lines[-1] != {"ok": None} or downloaded != expected:
    print(f"  exit {status}, downloaded {downloaded} (expected {expected}), last line {lines[-1] if lines else None}")
    sys.exit(1)
PY
}

file_list() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

matches_build() {
  local dir=$1 build=$2 version=$3
  diff <(file_list "$build") <(file_list "$dir" | grep -vx -e version.txt -e manifest.txt) || return 1
  (cd "$build" && find . -type f -printf '%P\0' | xargs -0 -I{} cmp -s "{}" "$dir/{}") ||
    { echo "  a file differs from the build folder ${build##*/}"; return 1; }
  [ "$(cat "$dir/version.txt")" = "$version" ] || { echo "  version.txt holds $(cat "$dir/version.txt")"; return 1; }
  diff <(file_list "$build") <(tr -d '\r' <"$dir/manifest.txt" | sed '/^$/d' | LC_ALL=C sort) ||
    { echo "  manifest.txt does not list the build's files"; return 1; }
}
