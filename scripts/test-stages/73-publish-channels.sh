#!/usr/bin/env bash
# Staging and going back, on a directory store served by Debian's nginx over
# HTTPS on 127.0.0.1 (scripts/lib/store-nginx.sh):
#   1. build/bin/orlix-publish pushes the sample game's 1.0.0 (base) and 1.1.0
#      live, and 1.2.0 to the channel "beta" (channels/beta/ of the store);
#   2. build/bin/orlix-invoke download_update pointed at <base>/channels/beta
#      (the launcher's content store setting, ORLIX_CONTENT_URL) installs
#      1.2.0, while pointed at the store root it installs 1.1.0;
#   3. promote --channel beta makes 1.2.0 live: every archive's SHA-256 is the
#      same before and after, the live names are links to the channel's
#      archives, the live catalogue offers the channel's at the live
#      revision + 1, signed, and the live 1.1.0 installation updates to 1.2.0;
# Every catalogue is signed with the development content key, and
# orlix-invoke checks it with its public half (scripts/lib/sample-builds.sh).
#   4. revert --to 1.1.0 --as 1.2.1 brings that 1.2.0 installation to 1.1.0's
#      files under version 1.2.1, and verify passes on it;
#   5. status shows the chain and strands nobody; withdraw of a pushed 1.3.0
#      is flagged as stranding its players until a revert reaches them;
#   6. prune --dry-run lists nothing any path needs: only the archives of a
#      channel the studio dropped, which prune removes once they have been
#      unneeded for longer than the grace period.
# Runs after 72-publish-store.sh, whose builds it reuses. Measured here:
# 18 to 22 s (2 cores shared with other work, builds up to date).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
repo=$PWD

source scripts/lib/stage-checks.sh
source scripts/lib/sample-builds.sh
source scripts/lib/store-nginx.sh
source scripts/lib/install-checks.sh

sample_builds "$repo/build/publish-channels"
store="$work/store"
trap stop_store_servers EXIT

# --- 1. Live and channel ------------------------------------------------------
echo "--- publishing 1.0.0 and 1.1.0 live, 1.2.0 to the channel beta"
check "push 1.0.0 live" status_is 0 "$publish" push --store "$store" --build "$builds/1.0.0" --version 1.0.0 --base
check "push 1.1.0 live" status_is 0 "$publish" push --store "$store" --build "$builds/1.1.0" --version 1.1.0
check "push 1.2.0 to beta" status_is 0 "$publish" push --store "$store" --build "$builds/1.2.0" --version 1.2.0 --channel beta
check "the channel started from the live catalogue, and 1.2.0 went to the channel alone" python3 - "$store" <<'PY'
import json, sys
from pathlib import Path
store = Path(sys.argv[1])
live = json.loads((store / "version-history.json").read_text())
beta = json.loads((store / "channels/beta/version-history.json").read_text())
problems = []
if live["latestVersion"] != "1.1.0" or (store / "windows/1.2.0.patch.zip").exists():
    problems.append(f"live latestVersion {live['latestVersion']}")
steps = [(v["version"], v.get("previousVersion")) for v in beta["versions"]]
if beta["latestVersion"] != "1.2.0" or steps != [("1.0.0", None), ("1.1.0", "1.0.0"), ("1.2.0", "1.1.0")]:
    problems.append(f"beta latestVersion {beta['latestVersion']}, steps {steps}")
for name in ("windows/1.0.0.base.zip", "windows/1.1.0.patch.zip"):
    if (store / name).stat().st_ino != (store / "channels/beta" / name).stat().st_ino:
        problems.append(f"channels/beta/{name} is not a link to the live {name}")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY

serve_store "$work" "$store"
echo "nginx serves the store at $store_url/orlix"

# update FROM DIR EXPECTED-VERSIONS...: one download_update of DIR from the
# store path FROM below the server.
update() {
  local from=$1
  shift
  update_from "$store_url/$from" "$@"
}
# holds_build DIR BUILD VERSION: DIR holds the build folder BUILD, under VERSION.
holds_build() { matches_build "$1" "$builds/$2" "$3"; }

# --- 2. A launcher pointed at the channel --------------------------------------
installs="$work/installs"
echo "--- download_update from the channel and from the live store"
check "channel: fresh directory, first run: the base" update orlix/channels/beta "$installs/tester" 1.0.0
check "channel: second run: both patches" update orlix/channels/beta "$installs/tester" 1.1.0 1.2.0
check "channel: the tester has the 1.2.0 build" holds_build "$installs/tester" 1.2.0 1.2.0
check "live: fresh directory, first run: the base" update orlix "$installs/player" 1.0.0
check "live: second run: 1.1.0 only" update orlix "$installs/player" 1.1.0
check "live: the player has the 1.1.0 build" holds_build "$installs/player" 1.1.0 1.1.0

# --- 3. promote ---------------------------------------------------------------
echo "--- promote --channel beta"
archive_sums() { (cd "$store" && find . -name '*.zip' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 sha256sum); }
archive_sums >"$work/sums-before"
check "promote" status_is 0 "$publish" promote --store "$store" --channel beta
check "promote proved the paths and linked the new archive before the catalogue" output_has \
  "Proven: fresh installation" "Linked windows/1.2.0.patch.zip (from channels/beta/windows/1.2.0.patch.zip)" \
  "Published version-history.json: latestVersion 1.2.0, currentBase 1.0.0"
archive_sums >"$work/sums-after"
check "no archive's bytes changed (SHA-256 before and after)" \
  diff <(grep -v ' windows/1.2.0.patch.zip$' "$work/sums-after") "$work/sums-before"
check "the live 1.2.0 archive is the channel's, not rebuilt" \
  [ "$(stat -c %i "$store/windows/1.2.0.patch.zip")" = "$(stat -c %i "$store/channels/beta/windows/1.2.0.patch.zip")" ]
check "the live catalogue offers what the channel's does, at the live revision + 1, signed" python3 - "$store" <<'PY'
import hashlib, json, sys
from pathlib import Path
store = Path(sys.argv[1])
live_text = (store / "version-history.json").read_bytes()
live, beta = json.loads(live_text), json.loads((store / "channels/beta/version-history.json").read_text())
problems = []
# Live: 1.0.0 and 1.1.0 (revisions 1, 2); the channel: seeded at 3, 1.2.0 at 4.
if (live["revision"], beta["revision"]) != (3, 4):
    problems.append(f"revisions: live {live['revision']}, beta {beta['revision']}")
for doc in (live, beta):
    doc.pop("revision")
if live != beta:
    problems.append("the live catalogue offers other than the channel's")
if not (store / f"signatures/{hashlib.sha256(live_text).hexdigest()}.minisig").is_file():
    problems.append("no signature of the live catalogue")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY
check "promote again: nothing to do" status_is 0 "$publish" promote --store "$store" --channel beta
check "live: the player's 1.1.0 updates to 1.2.0" update orlix "$installs/player" 1.2.0
check "live: the player has the 1.2.0 build" holds_build "$installs/player" 1.2.0 1.2.0

# --- 4. revert ---------------------------------------------------------------
echo "--- revert --to 1.1.0 --as 1.2.1"
check "revert" status_is 0 "$publish" revert --store "$store" --to 1.1.0 --as 1.2.1
check "revert rebuilt 1.1.0 from the store and proved the push" output_has \
  "Rebuilt \"1.1.0\" from the store" "Proven: fresh installation" "Version \"1.2.1\" is live."
check "the player's 1.2.0 updates to 1.2.1" update orlix "$installs/player" 1.2.1
check "the player has 1.1.0's files under version 1.2.1" holds_build "$installs/player" 1.1.0 1.2.1
check "verify passes on it" status_is 0 "$publish" verify --store "$store" --install-dir "$installs/player"
check "a revert to a version that sorts before the latest is refused" \
  status_is 3 "$publish" revert --store "$store" --to 1.0.0 --as 1.1.5

# --- 5. status and withdraw ----------------------------------------------------
echo "--- status, withdraw"
check "status over https" status_is 0 "$publish" status --store "$store_url/orlix" --channel beta
check "status names the channel's chain" output_has "Channel beta" "steps: 1.0.0 (base), 1.0.0 -> 1.1.0, 1.1.0 -> 1.2.0"
check "status of the directory store" status_is 0 "$publish" status --store "$store"
check "status shows the live chain and strands nobody" output_has \
  "steps: 1.0.0 (base), 1.0.0 -> 1.1.0, 1.1.0 -> 1.2.0, 1.2.0 -> 1.2.1" \
  "from 1.2.0: windows/1.2.1.patch.zip" "2 catalogues, nobody stranded."
check "push 1.3.0 live" status_is 0 "$publish" push --store "$store" --build "$builds/1.2.0" --version 1.3.0
check "the player takes 1.3.0" update orlix "$installs/player" 1.3.0
check "withdraw 1.3.0" status_is 0 "$publish" withdraw 1.3.0 --store "$store"
check "withdraw names the stranded players and suggests revert" output_has \
  "latestVersion 1.2.1" "Players on \"1.3.0\" are offered no update" "revert --to 1.2.1 --as W"
check "status flags the stranded chain" status_is 0 "$publish" status --store "$store"
check "status: from 1.3.0 (withdrawn) is stranded" output_has "from 1.3.0 (withdrawn): nothing, never reaching 1.2.1" \
  "STRANDED"
check "revert --to 1.2.1 --as 1.3.1 reaches them" status_is 0 "$publish" revert --store "$store" --to 1.2.1 --as 1.3.1
check "the player on the withdrawn 1.3.0 updates to 1.3.1" update orlix "$installs/player" 1.3.1
check "the player has 1.1.0's files (1.2.1's) under 1.3.1" holds_build "$installs/player" 1.1.0 1.3.1
check "status strands nobody again" status_is 0 "$publish" status --store "$store"
check "status: nobody stranded" output_has "nobody stranded."

# --- 6. prune -----------------------------------------------------------------
echo "--- prune"
check "push 1.2.0's build as 1.4.0 to a channel alpha" status_is 0 "$publish" push --store "$store" --build "$builds/1.2.0" --version 1.4.0 --channel alpha
rm "$store/channels/alpha/version-history.json"  # the studio drops the channel
archive_sums | grep -v ' channels/alpha/' >"$work/sums-kept"
"$publish" status --store "$store" --json >"$work/status.json"
check "prune --dry-run" status_is 0 "$publish" prune --store "$store" --older-than 0 --dry-run --json
check "the dry run lists the dropped channel's archives, and nothing a path needs" python3 - "$work/last.out" "$work/status.json" "$store" <<'PY'
import json, sys
from pathlib import Path
lines = [json.loads(line) for line in open(sys.argv[1])]
listed = sorted(line["name"] for line in lines if line["step"] == "prune")
paths = set()
for line in map(json.loads, open(sys.argv[2])):
    if line["step"] == "chain":
        prefix = f"channels/{line['channel']}/" if line["channel"] else ""
        paths.update(prefix + archive["name"] for archive in line["archives"])
store = Path(sys.argv[3])
expected = sorted(p.relative_to(store).as_posix() for p in (store / "channels/alpha/windows").iterdir())
needed = [name for name in listed if name in paths]
if needed or listed != expected or lines[-1]["text"].find("nothing was changed") < 0:
    print(f"  listed {listed}; on a path: {needed}")
    sys.exit(1)
PY
check "prune records them, within the grace period" status_is 0 "$publish" prune --store "$store" --older-than 0
alpha_archives=$(find "$store/channels/alpha/windows" -name '*.zip' | wc -l)
check "nothing removed yet" output_has "0 archive(s) removed, $alpha_archives wait for the grace period."
sleep 1.1
check "prune removes them once unneeded for longer than the grace period" status_is 0 "$publish" prune --store "$store" --older-than 0
check "all of them removed" output_has "$alpha_archives archive(s) removed, 0 wait for the grace period."
check "every live and beta archive is still there, unchanged" diff <(archive_sums) "$work/sums-kept"
check "the record is empty again" [ ! -s "$store/unneeded-since.txt" ]

echo "publish channels stage: $((SECONDS - started)) s"
exit $failed
