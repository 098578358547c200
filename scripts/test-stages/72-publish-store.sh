#!/usr/bin/env bash
# The content store as the studio makes it and a static web server serves it:
#   1. build/bin/orlix-publish pushes the sample game's build folders
#      (make_sample_game.py --build-folders) into a directory store: base
#      1.0.0, then patches 1.1.0 and 1.2.0, keeping a copy of the store after
#      each push, as players met it then; each catalogue is signed with the
#      development content key (revisions 1 to 3, a signature each), and
#      orlix-invoke checks it with that key's public half;
#   2. the Windows build's orlix-publish.exe, under Wine, pushes the same
#      folders into a second store: the same bytes, archive for archive,
#      signatures included;
#   3. Debian's nginx serves the stores over HTTPS on 127.0.0.1
#      (scripts/lib/store-nginx.sh); build/bin/orlix-invoke
#      download_update brings a fresh directory (two runs), an installation of
#      1.0.0 and one of 1.1.0 to 1.2.0; each step's result must equal its
#      build folder byte for byte, with version.txt naming the version and
#      manifest.txt listing the folder's files;
#   3b. a copy of the store gets 1.3.0, which adds a pack that does not
#      compress, 1.4.0, which changes 16 bytes inside it, and 1.5.0, which
#      inserts 4 KiB into it (shifting the rest) and changes readme.txt:
#      1.4.0's and 1.5.0's steps announce their delta archives, and an
#      installation of 1.2.0 updated from that copy fetches 1.3.0's patch
#      archive, then both delta archives and neither of their patch
#      archives, ending byte-identical to the 1.5.0 build; plan of 1.4.0
#      shows beforehand the delta bytes its push then publishes;
#   4. orlix-publish verify passes on every installation, against the
#      directory and against the https:// URL, fails (exit 1) on damaged
#      copies and lists unlisted files (saves) without failing;
#   5. orlix-publish plan refuses (exit 3) every version and every build
#      folder that would harm players, one case each beside a good one,
#      and writes nothing into the store.
# Runs after 40-windows.sh, whose build and Wine prefix it reuses. Measured
# here: 34 to 52 s (2 cores shared with other work, builds up to date), of
# which the six pushes (three under Wine) about 11 s, the seven updates about
# 12 s; 5 s on a quiet machine (15 s when it first makes the Wine prefix),
# of which part 3b's second delta step under a second.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
repo=$PWD

source scripts/lib/stage-checks.sh
source scripts/lib/sample-builds.sh
source scripts/lib/store-nginx.sh
source scripts/lib/install-checks.sh

sample_builds "$repo/build/publish-store"
scripts/lib/build-windows-targets.sh orlix-publish
publish_exe="$repo/build/windows/bin/orlix-publish.exe"
store="$work/store"

cleanup() {
  stop_store_servers
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# output_lines LINE...: the last command's output holds every LINE (runs of
# blanks read as one).
output_lines() {
  local line
  for line in "$@"; do
    tr -s ' ' <"$work/last.out" | grep -qxF -- "$line" ||
      { echo "  no line \"$line\" in the output:"; sed 's/^/  | /' "$work/last.out" | head -20; return 1; }
  done
}

# --- 1. Publishing, keeping the store as it was after each push -------------
echo "--- publishing base 1.0.0 and patches 1.1.0 and 1.2.0"
for version in 1.0.0 1.1.0 1.2.0; do
  base=()
  [ "$version" = 1.0.0 ] && base=(--base)
  check "push $version" status_is 0 "$publish" push --store "$store" --build "$builds/$version" --version "$version" "${base[@]}"
  cp -a "$store" "$work/store-at-$version"
done
check "the store holds the catalogue, its signatures, the three archives and their file lists, nothing else" python3 - "$store" <<'PY'
import hashlib, json, sys
from pathlib import Path
store = Path(sys.argv[1])
text = (store / "version-history.json").read_bytes()
catalogue = json.loads(text)
steps = [(v["version"], v["type"], v.get("previousVersion")) for v in catalogue["versions"]]
expected = [("1.0.0", "base", None), ("1.1.0", "patch", "1.0.0"), ("1.2.0", "patch", "1.1.0")]
files = sorted(p.relative_to(store).as_posix() for p in store.rglob("*") if not p.is_dir())
signatures = [name for name in files if name.startswith("signatures/")]
files = [name for name in files if not name.startswith("signatures/")]
problems = []
# One signature per catalogue the three pushes wrote, revisions 1 to 3.
if len(signatures) != 3 or f"signatures/{hashlib.sha256(text).hexdigest()}.minisig" not in signatures:
    problems.append(f"signatures {signatures}")
if catalogue.get("revision") != 3:
    problems.append(f"revision {catalogue.get('revision')}")
if (catalogue["currentBase"], catalogue["latestVersion"]) != ("1.0.0", "1.2.0"):
    problems.append(f"currentBase {catalogue['currentBase']}, latestVersion {catalogue['latestVersion']}")
if steps != expected:
    problems.append(f"steps {steps}")
if files != ["files/1.0.0.txt", "files/1.1.0.txt", "files/1.2.0.txt", "version-history.json",
             "windows/1.0.0.base.zip", "windows/1.1.0.patch.zip", "windows/1.2.0.patch.zip"]:
    problems.append(f"files {files}")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY

# --- 2. The Windows build publishes the same bytes ---------------------------
echo "--- orlix-publish.exe under Wine: the same folders, the same store"
export WINEPREFIX="$repo/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
  wineserver -w
fi
on_drive_z() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }
for version in 1.0.0 1.1.0 1.2.0; do
  base=()
  [ "$version" = 1.0.0 ] && base=(--base)
  check "orlix-publish.exe: push $version" status_is 0 env -u DISPLAY -u WAYLAND_DISPLAY \
    ORLIX_PUBLISH_SIGNING_KEY="$(on_drive_z "$ORLIX_PUBLISH_SIGNING_KEY")" wine "$publish_exe" push \
    --store "$(on_drive_z "$work/store-windows")" --build "$(on_drive_z "$builds/$version")" --version "$version" "${base[@]}"
done
check "both builds wrote byte-identical stores" diff -r "$store" "$work/store-windows"
wineserver -k 2>/dev/null || true
echo "published: $((SECONDS - started)) s"

# --- 2b. A delta archive: a pack that does not compress, changed in place ---
echo "--- a patch whose delta archive is smaller than its patch archive"
cp -a "$store" "$work/store-delta"
for version in 1.3.0 1.4.0 1.5.0; do
  rm -rf "$work/build-$version"
  cp -a "$builds/1.2.0" "$work/build-$version"
done
head -c 2000000 /dev/urandom >"$work/build-1.3.0/data/noise.pak"
cp "$work/build-1.3.0/data/noise.pak" "$work/build-1.4.0/data/noise.pak"
printf 'changed in 1.4.0' | dd of="$work/build-1.4.0/data/noise.pak" bs=1 seek=1000000 conv=notrunc status=none
{ head -c 500000 "$work/build-1.4.0/data/noise.pak"; head -c 4096 /dev/urandom
  tail -c +500001 "$work/build-1.4.0/data/noise.pak"; } >"$work/build-1.5.0/data/noise.pak"
echo "readme of 1.5.0" >"$work/build-1.5.0/readme.txt"
for version in 1.3.0 1.4.0 1.5.0; do
  if [ "$version" = 1.4.0 ]; then
    check "plan 1.4.0: the planned step's delta archive, made against 1.3.0 rebuilt from the store" status_is 0 \
      "$publish" plan --store "$work/store-delta" --build "$work/build-$version" --version "$version" --json
    cp "$work/last.out" "$work/plan-1.4.0.json"
  fi
  check "push $version into a copy of the store" status_is 0 "$publish" push --store "$work/store-delta" \
    --build "$work/build-$version" --version "$version"
done
check "plan showed 1.4.0's delta bytes beside its patch bytes, the pushed archives' sizes" python3 - \
  "$work/store-delta" "$work/plan-1.4.0.json" <<'PY'
import json, sys
from pathlib import Path
store = Path(sys.argv[1])
lines = [json.loads(line) for line in Path(sys.argv[2]).read_text().splitlines()]
paths = {line["from"]: line["archives"] for line in lines if line["step"] == "path"}
made = [line for line in lines if line["step"] == "delta"]
expected = [{"name": "windows/1.4.0.patch.zip", "bytes": (store / "windows/1.4.0.patch.zip").stat().st_size,
             "delta": {"name": "windows/1.4.0.delta.zip", "bytes": (store / "windows/1.4.0.delta.zip").stat().st_size}}]
if paths.get("1.3.0") != expected or len(made) != 1 or not made[0]["offered"]:
    print(f"  planned {paths.get('1.3.0')} and {made}, pushed {expected}")
    sys.exit(1)
PY
check "1.4.0's and 1.5.0's steps announce their delta archives, which the store holds; 1.3.0's none" \
  python3 - "$work/store-delta" <<'PY'
import hashlib, json, sys
from pathlib import Path
store = Path(sys.argv[1])
steps = {v["version"]: v for v in json.loads((store / "version-history.json").read_text())["versions"]}
problems = [f"1.3.0 {steps['1.3.0']}"] if "delta" in steps["1.3.0"] else []
for version in ("1.4.0", "1.5.0"):
    delta = store / f"windows/{version}.delta.zip"
    member = steps[version].get("delta")
    if not delta.exists() or member is None:
        problems.append(f"{version} {steps[version]}, archive there: {delta.exists()}")
    elif member["size"] != delta.stat().st_size or member["sha256"] != hashlib.sha256(delta.read_bytes()).hexdigest():
        problems.append(f"{version}: member {member}, archive of {delta.stat().st_size} bytes")
    elif member["size"] * 10 > steps[version]["size"]:
        problems.append(f"{version}: delta {member['size']} bytes beside a patch archive of {steps[version]['size']}")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY

# --- 3. Served by nginx over HTTPS -----------------------------------------
# The live store, and the store as it stood after each push, under paths below
# the root as a studio's server would have them.
serve_store "$work" "$store" at-1.0.0="$work/store-at-1.0.0" at-1.1.0="$work/store-at-1.1.0" \
  delta="$work/store-delta"
echo "nginx serves the store at $store_url/orlix"

# update FROM DIR EXPECTED-VERSIONS...: one download_update of DIR from the
# store FROM (orlix, at-1.0.0, at-1.1.0).
update() {
  local from=$1
  shift
  update_from "$store_url/$from" "$@"
}

installs="$work/installs"
echo "--- download_update from nginx"
check "fresh directory, first run: the base" update orlix "$installs/fresh" 1.0.0
check "fresh directory at 1.0.0 is the 1.0.0 build" matches_build "$installs/fresh" "$builds/1.0.0" 1.0.0
check "fresh directory, second run: both patches" update orlix "$installs/fresh" 1.1.0 1.2.0
check "fresh directory at 1.2.0 is the 1.2.0 build" matches_build "$installs/fresh" "$builds/1.2.0" 1.2.0

check "an installation made when 1.0.0 was the latest" update at-1.0.0 "$installs/from-1.0.0" 1.0.0
check "installed 1.0.0 is the 1.0.0 build" matches_build "$installs/from-1.0.0" "$builds/1.0.0" 1.0.0
check "installed 1.0.0 brought to 1.2.0" update orlix "$installs/from-1.0.0" 1.1.0 1.2.0
check "from 1.0.0 to the 1.2.0 build" matches_build "$installs/from-1.0.0" "$builds/1.2.0" 1.2.0

check "an installation made when 1.1.0 was the latest: the base" update at-1.1.0 "$installs/from-1.1.0" 1.0.0
check "then its patch" update at-1.1.0 "$installs/from-1.1.0" 1.1.0
check "installed 1.1.0 is the 1.1.0 build" matches_build "$installs/from-1.1.0" "$builds/1.1.0" 1.1.0
check "installed 1.1.0 brought to 1.2.0" update orlix "$installs/from-1.1.0" 1.2.0
check "from 1.1.0 to the 1.2.0 build" matches_build "$installs/from-1.1.0" "$builds/1.2.0" 1.2.0
cp -a "$installs/fresh" "$installs/through-delta"
check "installed 1.2.0 brought to 1.5.0 from the store with the delta archives" \
  update delta "$installs/through-delta" 1.3.0 1.4.0 1.5.0
check "through the delta archives to the 1.5.0 build" matches_build "$installs/through-delta" "$work/build-1.5.0" 1.5.0
check "the server was asked for 1.3.0's patch archive, then 1.4.0's and 1.5.0's delta archives and neither's patch archive" \
  python3 - "$work/nginx/access.log" <<'PY'
import re, sys
asked = [found.group(1) for found in re.finditer(r'"GET /delta/windows/(\S+) ', open(sys.argv[1]).read())]
if asked != ["1.3.0.patch.zip", "1.4.0.delta.zip", "1.5.0.delta.zip"]:
    print(f"  asked for {asked}")
    sys.exit(1)
PY
echo "installed: $((SECONDS - started)) s"

# --- 4. verify ----------------------------------------------------------------
echo "--- verify"
for install in fresh from-1.0.0 from-1.1.0; do
  check "verify $install against the directory" status_is 0 "$publish" verify --store "$store" --install-dir "$installs/$install"
  check "verify $install against $store_url/orlix" status_is 0 "$publish" verify --store "$store_url/orlix" --install-dir "$installs/$install"
done

# Damages to a copy of an installation: name | expected exit | lines the
# output must hold (";" between them) | shell commands run inside the copy.
verify_cases=(
  "a changed file (same size)|1|changed: data/textures.pak|printf X | dd of=data/textures.pak bs=1 seek=100 conv=notrunc status=none"
  "a missing file|1|missing: data/levels/level3.map|rm data/levels/level3.map"
  "a truncated file|1|changed: data/dlc/expansion.pak|truncate -s -1 data/dlc/expansion.pak"
  "saves and logs the game wrote|0|unlisted: logs/today.log;unlisted: saves/slot1.sav|mkdir saves logs && echo save >saves/slot1.sav && echo log >logs/today.log"
  "a staging directory left behind and an edited manifest.txt|0||mkdir .patch_tmp && echo partial >.patch_tmp/1.3.0.zip && echo extra >>manifest.txt"
)
# verify_exits EXPECTED STORE DIR [LINE...]: verify exits with EXPECTED and prints every LINE.
verify_exits() {
  local expected=$1 where=$2 dir=$3
  shift 3
  status_is "$expected" "$publish" verify --store "$where" --install-dir "$dir" && output_lines "$@"
}
for case in "${verify_cases[@]}"; do
  IFS='|' read -r name expected lines commands <<<"$case"
  IFS=';' read -r -a lines <<<"$lines"
  copy="$work/damaged"
  rm -rf "$copy"
  cp -a "$installs/fresh" "$copy"
  (cd "$copy" && eval "$commands")
  for where in "$store" "$store_url/orlix"; do
    check "verify, $name, against ${where#"$work/"}: exit $expected" verify_exits "$expected" "$where" "$copy" "${lines[@]}"
  done
done
rm -rf "$copy"

# --- 5. plan refuses what would harm players -------------------------------
echo "--- plan refuses"
# The refusals run as an unprivileged user when the stage runs as root, so
# that a file without read permission is unreadable to the tool.
as_studio=()
[ "$(id -u)" -eq 0 ] && as_studio=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
store_before=$(cd "$store" && find . -type f -printf '%P %s %T@\n' | sort)

case_dir="$work/case"
fresh_case() { rm -rf "$case_dir"; cp -a "$builds/1.2.0" "$case_dir"; }
add_file() { mkdir -p "$(dirname "$case_dir/$1")"; echo "extra" >"$case_dir/$1"; }
remove() { rm "$case_dir/$1"; }
make_dir() { mkdir -p "$case_dir/$1"; }
symlink() { ln -s "$2" "$case_dir/$1"; }
fifo() { mkfifo "$case_dir/$1"; }
unreadable() { chmod 000 "$case_dir/$1"; }
# plan_exits EXPECTED NAME VERSION [SETUP ARGS...]: plan of the 1.2.0 build
# changed by SETUP, as VERSION, exits with EXPECTED.
plan_exits() {
  local expected=$1 name=$2 version=$3
  shift 3
  fresh_case
  [ $# -gt 0 ] && "$@"
  check "$name" status_is "$expected" "${as_studio[@]}" "$publish" plan --store "$store" --build "$case_dir" --version "$version"
  # The tool's first reason, for the reader of the log.
  [ "$expected" -ne 3 ] || sed -n 's/^orlix-publish: /    /p' "$work/last.out" | head -1 | cat -v
}

plan_exits 0 "a good build as 1.3.0 is planned" 1.3.0 add_file data/levels/level4.map

# Versions: not after every published one in byte order, or no file name.
plan_exits 3 "version 1.10.0 (sorts before 1.2.0 byte by byte)" 1.10.0
plan_exits 3 "version 1.1.5 (older than the latest)" 1.1.5
plan_exits 3 "version 1.3/0 (a slash)" 1.3/0
plan_exits 3 'version 1.3\0 (a backslash)' '1.3\0'
plan_exits 3 "version 1.3:0 (a colon)" 1.3:0

# Names the launcher would skip, Windows would mangle or manifest.txt cannot carry.
plan_exits 3 "a name with .. inside a component" 1.3.0 add_file 'data/a..b.pak'
plan_exits 3 "a backslash in a name" 1.3.0 add_file 'data/a\b.pak'
plan_exits 3 "a drive prefix (a folder C:)" 1.3.0 add_file 'C:/x.pak'
for char in ':' '<' '>' '"' '|' '?' '*'; do
  plan_exits 3 "the character $char in a name" 1.3.0 add_file "data/a${char}b.pak"
done
plan_exits 3 "a control character in a name" 1.3.0 add_file $'data/a\x01b.pak'
plan_exits 3 "a newline in a name" 1.3.0 add_file $'data/a\nb.pak'
plan_exits 3 "CON as a file" 1.3.0 add_file CON
plan_exits 3 "aux.txt (a device name with an extension)" 1.3.0 add_file data/aux.txt
plan_exits 3 "COM1 as a folder" 1.3.0 add_file COM1/level.map
plan_exits 3 "lpt9 in lower case" 1.3.0 add_file data/lpt9
plan_exits 3 "a name ending in a dot" 1.3.0 add_file data/level.
plan_exits 3 "a folder ending in a dot" 1.3.0 add_file maps./level.map
plan_exits 3 "a name ending in a space" 1.3.0 add_file 'data/level.map '
plan_exits 3 "a name beginning with a space" 1.3.0 add_file 'data/ level.map'
plan_exits 3 "an 8.3 short-name shape (GAMEDA~1.PAK)" 1.3.0 add_file data/GAMEDA~1.PAK
plan_exits 3 "an 8.3 short-name shape as a folder (PROGRA~1)" 1.3.0 add_file PROGRA~1/x
plan_exits 3 "names equal but for case (data/Textures.pak)" 1.3.0 add_file data/Textures.pak
plan_exits 3 "folders equal but for case (Data/)" 1.3.0 add_file Data/extra.pak
plan_exits 3 "a name that is not UTF-8" 1.3.0 add_file $'data/caf\xe9.pak'

# What the build folder must and must not hold.
plan_exits 3 "a top-level version.txt" 1.3.0 add_file version.txt
plan_exits 3 "a top-level manifest.txt" 1.3.0 add_file manifest.txt
plan_exits 3 "a top-level .patch_tmp" 1.3.0 add_file .patch_tmp/1.3.0.zip
plan_exits 3 "no Orlix.exe at the top" 1.3.0 remove Orlix.exe
plan_exits 3 "an empty folder" 1.3.0 make_dir data/empty
plan_exits 3 "a symbolic link" 1.3.0 symlink data/link.pak textures.pak
plan_exits 3 "a FIFO" 1.3.0 fifo data/pipe
plan_exits 3 "an unreadable file" 1.3.0 unreadable data/textures.pak
rm -rf "$case_dir"
check "plan wrote nothing into the store" [ "$(cd "$store" && find . -type f -printf '%P %s %T@\n' | sort)" = "$store_before" ]

echo "publish store stage: $((SECONDS - started)) s"
exit $failed
