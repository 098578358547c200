#!/usr/bin/env bash
# The content store in S3-compatible object storage, on Ceph's own radosgw:
#   1. a one-node cluster on 127.0.0.1 under build/publish-s3 (one monitor,
#      one OSD keeping its objects in memory, radosgw's beast front end on a
#      free port; scripts/lib/ceph-cluster.sh), a user made with radosgw-admin,
#      a bucket whose objects anyone may read (as a CDN's origin);
#   2. orlix-publish pushes the sample game's base 1.0.0 to s3://games/live in
#      parts of 64 KiB through a relay that cuts the upload off in its third
#      part (scripts/lib/s3-cut-proxy.py): the push fails, and the next one
#      resumes from the two parts already there;
#   3. two pushes of 1.1.0 at once: the first holds the store (the relay
#      holds its archive upload back meanwhile), the second is refused;
#   4. plan 1.2.0 (its delta archive made against 1.1.0 downloaded from the
#      bucket, nothing written), its push and a re-run of it (nothing to
#      do), an archive left under a new version's name with other bytes
#      (refused, exit 3), and a push that stopped after taking the
#      catalogue's next revision (the next push completes it, then is told
#      to push again);
#      Every catalogue is signed with the development content key: the
#      stopped push's too, whose completed catalogue the next push follows at
#      the next revision (the body's, the only one); resign renews it at the
#      next revision with an expiry, its step object (named by the revision
#      and the SHA-256 of the catalogue it replaced) and signature in place,
#      and status checks the signature;
#   5. build/bin/orlix-invoke download_update installs from radosgw's own HTTP
#      endpoint, fresh in two runs, each step byte-identical to its build
#      folder; orlix-publish verify passes against the s3:// store;
#   5b. a store of its own (s3://games/delta) gets a base with a 2 MB pack
#      that does not compress and two patches that change it a little (16
#      bytes in place, then 4 KiB inserted): each push makes its delta
#      archive against the previous version downloaded from the bucket, and
#      an installation of the base updated from radosgw fetches both delta
#      archives and no patch archive (radosgw's own request log), ending
#      byte-identical to the last build;
#   6. orlix-publish upload puts files and, last, a manifest into the bucket:
#      again (nothing new), then with a file changed (refused, exit 3);
#   7. with radosgw answering five keys a listing page: a push to a channel,
#      which status names; the channel dropped and an archive left under a
#      name with a space and a "+": prune is refused under another's lock, its
#      dry run (no lock) lists exactly those archives, two runs a second apart
#      delete them, live archives and the catalogue untouched, verify passes;
#      the live catalogue uploaded again by another client without its
#      metadata and its revision: two pushes go live after it, signed.
# Every daemon runs as a child of this script and is stopped by its pid.
# Reuses the build of the earlier stages (orlix-publish, orlix-invoke).
# Measured here (2 cores shared with other work): 26 to 28 s with the builds
# up to date before part 7, 32 to 40 s with it (part 7 itself 5 s) as the
# machine was busy, of which the cluster 15 s; 189 s when it first had to
# rebuild orlix-publish and orlix-invoke. Part 5b adds 1 s (24 to 25 s in all
# on a quiet machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
repo=$PWD

source scripts/lib/stage-checks.sh
source scripts/lib/sample-builds.sh
source scripts/lib/install-checks.sh

sample_builds "$repo/build/publish-s3"

source scripts/lib/ceph-cluster.sh
proxy_pid=
cleanup() {
  [ -n "$proxy_pid" ] && { kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; }
  ceph_stop
}
trap cleanup EXIT

# --- 1. The cluster ------------------------------------------------------------
echo "--- a one-node Ceph cluster with radosgw"
ceph_start "$work/ceph" || exit 1
echo "radosgw answers at $rgw_url ($((SECONDS - started)) s)"
export ORLIX_S3_ENDPOINT="$rgw_url" ORLIX_S3_ACCESS_KEY_ID="$rgw_access_key" ORLIX_S3_SECRET_ACCESS_KEY="$rgw_secret_key"
export ORLIX_S3_PART_SIZE=65536
# The keys go to curl in a config file, never on a command line (printf is the shell's own).
(umask 077; printf 'user = "%s:%s"\n' "$rgw_access_key" "$rgw_secret_key" >"$work/s3-keys")
signed() {  # signed CURL-ARGS...: a request signed with the user's keys (body from --data-binary or none)
  curl -sS --aws-sigv4 "aws:amz:us-east-1:s3" -K "$work/s3-keys" "$@"
}
empty_sha=$(printf '' | sha256sum | cut -c1-64)
check "the bucket is made" signed -f -o /dev/null -X PUT -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games"
policy='{"Version":"2012-10-17","Statement":[{"Effect":"Allow","Principal":"*","Action":["s3:GetObject"],"Resource":["arn:aws:s3:::games/*"]}]}'
check "anyone may read its objects" signed -f -o /dev/null -X PUT --data-binary "$policy" -H "Content-Type: application/json" \
  -H "x-amz-content-sha256: $(printf '%s' "$policy" | sha256sum | cut -c1-64)" "$rgw_url/games?policy="
store=s3://games/live

# --- 2. An upload cut off and resumed ----------------------------------------
control="$work/relay"
mkdir -p "$control"
coproc relay { exec python3 scripts/lib/s3-cut-proxy.py "${rgw_url##*:}" "$control"; }
proxy_pid=$relay_PID
read -r relay_port <&"${relay[0]}"
relay_url="http://127.0.0.1:$relay_port"

echo "--- base 1.0.0, cut off in its third part, then resumed"
echo 150000 >"$control/cut-after"
check "the push through the relay fails when the upload is cut off" \
  status_is 1 env ORLIX_S3_ENDPOINT="$relay_url" "$publish" push --store "$store" --build "$builds/1.0.0" --version 1.0.0 --base --json
check "the relay cut it" test -f "$control/cut"
check "two parts had landed before" output_has '"step":"part","name":"windows/1.0.0.base.zip","part":2,' '"outcome":"failed"'
check "the push again: resumed" status_is 0 "$publish" push --store "$store" --build "$builds/1.0.0" --version 1.0.0 --base --json
check "from the two parts already there" output_has '{"step":"resume","name":"windows/1.0.0.base.zip","parts":2,"of":6}' \
  '"part":1,"of":6,"bytes":65536,"result":"already there"' '"part":2,"of":6,"bytes":65536,"result":"already there"' \
  '"part":3,"of":6,"bytes":65536,"result":"sent"' '"outcome":"ok"'

# --- 3. Two pushes at once ------------------------------------------------------
echo "--- two pushes of 1.1.0 at once"
touch "$control/gate"
env ORLIX_S3_ENDPOINT="$relay_url" "$publish" push --store "$store" --build "$builds/1.1.0" --version 1.1.0 \
  >"$work/first.out" 2>&1 </dev/null &
first=$!
for _ in $(seq 600); do [ -f "$control/held" ] && break; sleep 0.05; done
check "the first push is at its archive upload" test -f "$control/held"
check "the second is refused: the store is locked" status_is 1 "$publish" push --store "$store" --build "$builds/1.1.0" --version 1.1.0
check "by the first" output_has "The store is locked by another push (pid $first" "delete s3://games/live/publish.lock"
rm "$control/gate"
first_status=0
wait "$first" || first_status=$?
check "the first push went live" test "$first_status" -eq 0
grep -q 'Version "1.1.0" is live.' "$work/first.out" || { echo "  first push:"; sed 's/^/  | /' "$work/first.out"; failed=1; }
kill "$proxy_pid" 2>/dev/null || true
wait "$proxy_pid" 2>/dev/null || true
proxy_pid=

# --- 4. Patch 1.2.0, and what is refused --------------------------------------
echo "--- patch 1.2.0, a re-run, a stranded archive, a push that stopped at the catalogue"
listing() { signed -f -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games?list-type=2&prefix=live%2F" | grep -o '<Key>[^<]*</Key><LastModified>[^<]*'; }
listing >"$work/before-plan.txt"
check "plan 1.2.0 against the bucket" status_is 0 "$publish" plan --store "$store" --build "$builds/1.2.0" --version 1.2.0
check "lists what the push would do" output_has "Archive: windows/1.2.0.patch.zip" "Plan only: nothing was written."
check "with the delta archive made against 1.1.0 downloaded from the bucket" output_has \
  "Delta archive: windows/1.2.0.delta.zip, " ", against version 1.1.0 downloaded from the store and rebuilt"
listing_unchanged() { listing | cmp -s - "$work/before-plan.txt"; }
check "and writes nothing" listing_unchanged
check "push 1.2.0" status_is 0 "$publish" push --store "$store" --build "$builds/1.2.0" --version 1.2.0
check "push 1.2.0 again: nothing to do" status_is 0 "$publish" push --store "$store" --build "$builds/1.2.0" --version 1.2.0
check "already published" output_has 'The version "1.2.0" is already published with this content; nothing to do.'
case_dir="$work/case"
cp -a "$builds/1.2.0" "$case_dir"
echo "a new level" >"$case_dir/data/levels/level4.map"
printf 'other bytes' >"$work/other.zip"
check "other bytes under 1.3.0's archive name" signed -f -o /dev/null -T "$work/other.zip" \
  -H "x-amz-content-sha256: $(sha256sum "$work/other.zip" | cut -c1-64)" "$rgw_url/games/live/windows/1.3.0.patch.zip"
check "push 1.3.0 is refused over them" status_is 3 "$publish" push --store "$store" --build "$case_dir" --version 1.3.0
check "naming the archive" output_has "The store already holds windows/1.3.0.patch.zip with other content"
signed -f -o /dev/null -X DELETE -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/live/windows/1.3.0.patch.zip"

# A push that took revision 4 of the catalogue and stopped before writing it:
# its signature is in place and its revision object holds the catalogue it
# meant to write (here the live one with a member added, which the launcher
# ignores, at revision 4).
signed -f -o "$work/live.json" -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/live/version-history.json"
python3 - "$work/live.json" "$work/stopped.json" <<'PY'
import json, sys
catalogue = json.load(open(sys.argv[1]))
catalogue["note"] = "written by a push that stopped"
catalogue["revision"] = 4
open(sys.argv[2], "w").write(json.dumps(catalogue, indent=2) + "\n")
PY
check "the live catalogue is revision 3, in its body alone" sh -c \
  "! curl -sfI '$rgw_url/games/live/version-history.json' | grep -qi '^x-amz-meta-revision:' &&
   python3 -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1]))[\"revision\"] == 3 else 1)' '$work/live.json'"
minisign -S -s tools/signing/dev-content-key.secret -m "$work/stopped.json" -x "$work/stopped.minisig" >/dev/null </dev/null
check "the stopped push's signature" signed -f -o /dev/null -T "$work/stopped.minisig" -H "If-None-Match: *" \
  -H "x-amz-content-sha256: $(sha256sum "$work/stopped.minisig" | cut -c1-64)" \
  "$rgw_url/games/live/signatures/$(sha256sum "$work/stopped.json" | cut -c1-64).minisig"
check "a stopped push's revision 4" signed -f -o /dev/null -T "$work/stopped.json" -H "If-None-Match: *" \
  -H "x-amz-meta-previous-sha256: $(sha256sum "$work/live.json" | cut -c1-64)" \
  -H "x-amz-content-sha256: $(sha256sum "$work/stopped.json" | cut -c1-64)" \
  "$rgw_url/games/live/.revisions/version-history.json/4-$(sha256sum "$work/live.json" | cut -c1-64)"
check "push 1.3.0 completes it and asks to push again" status_is 1 "$publish" push --store "$store" --build "$case_dir" --version 1.3.0
check "saying so" output_has "Completed s3://games/live/version-history.json revision 4" \
  "The store's catalogue changed while the push ran; nothing was replaced. Push again."
check "the catalogue is the stopped push's" sh -c "curl -sf '$rgw_url/games/live/version-history.json' | cmp -s - '$work/stopped.json'"
check "push 1.3.0 again" status_is 0 "$publish" push --store "$store" --build "$case_dir" --version 1.3.0
check "the catalogue kept the member it did not know and names 1.3.0" sh -c \
  "curl -sf '$rgw_url/games/live/version-history.json' | python3 -c 'import json,sys; c=json.load(sys.stdin); sys.exit(0 if c.get(\"note\") and c[\"latestVersion\"] == \"1.3.0\" else 1)'"
# signed_catalogue_is REVISION: the live catalogue carries REVISION in its body
# (and none in metadata), a step object .revisions/version-history.json/REVISION-…
# holds it, and Debian's minisign accepts its signature; every step's size and
# sha256 are its archive's.
signed_catalogue_is() {
  local revision=$1 key found=
  curl -sf "$rgw_url/games/live/version-history.json" -o "$work/catalogue.json" || return 1
  ! curl -sfI "$rgw_url/games/live/version-history.json" | grep -qi "^x-amz-meta-revision:" ||
    { echo "  a revision in metadata"; return 1; }
  for key in $(signed -f -H "x-amz-content-sha256: $empty_sha" \
      "$rgw_url/games?list-type=2&prefix=live%2F.revisions%2Fversion-history.json%2F$revision-" |
      grep -o '<Key>[^<]*</Key>' | sed 's/<[^>]*>//g'); do
    signed -f -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/$key" | cmp -s - "$work/catalogue.json" && found=1
  done
  [ -n "$found" ] || { echo "  no step object $revision-… holds it"; return 1; }
  curl -sf -o "$work/catalogue.minisig" \
    "$rgw_url/games/live/signatures/$(sha256sum "$work/catalogue.json" | cut -c1-64).minisig" || { echo "  no signature"; return 1; }
  minisign -V -q -p tools/signing/dev-content-key.pub -m "$work/catalogue.json" -x "$work/catalogue.minisig" || return 1
  python3 - "$work/catalogue.json" "$revision" "$rgw_url/games/live" <<'PY'
import hashlib, json, sys, urllib.request
catalogue, revision, base = json.load(open(sys.argv[1])), int(sys.argv[2]), sys.argv[3]
problems = [] if catalogue.get("revision") == revision else [f"body revision {catalogue.get('revision')}"]
for step in catalogue["versions"]:
    kind = "base" if step["type"] == "base" else "patch"
    body = urllib.request.urlopen(f"{base}/windows/{step['version']}.{kind}.zip").read()
    if (step.get("size"), step.get("sha256")) != (len(body), hashlib.sha256(body).hexdigest()):
        problems.append(f"{step['version']}: size {step.get('size')}, sha256 {step.get('sha256')}")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY
}
check "revision 5: signed, in body, metadata and step, with each archive's size and SHA-256" signed_catalogue_is 5
check "resign --expires-in 7" status_is 0 "$publish" resign --store "$store" --expires-in 7
check "revision 6, signed, the same offer with an expiry" signed_catalogue_is 6
check "status checks the signature" status_is 0 "$publish" status --store "$store"
check "and shows revision and expiry" output_has "revision 6, expires " "signed by the studio's key"
check "cache headers: archives immutable for a year, the catalogue 60 s" sh -c \
  "curl -sfI '$rgw_url/games/live/windows/1.0.0.base.zip' | grep -qi '^cache-control: public, max-age=31536000, immutable' &&
   curl -sfI '$rgw_url/games/live/version-history.json' | grep -qi '^cache-control: public, max-age=60, must-revalidate'"
echo "published: $((SECONDS - started)) s"

# --- 5. Installed from radosgw ------------------------------------------------
# update DIR EXPECTED-VERSIONS...: one download_update of DIR from the bucket.
update() { update_from "$rgw_url/games/live" "$@"; }
echo "--- download_update from radosgw"
install="$work/install"
check "fresh directory, first run: the base" update "$install" 1.0.0
check "at 1.0.0 it is the 1.0.0 build" matches_build "$install" "$builds/1.0.0" 1.0.0
check "second run: the three patches" update "$install" 1.1.0 1.2.0 1.3.0
check "at 1.3.0 it is the 1.3.0 build" matches_build "$install" "$case_dir" 1.3.0
check "verify against the s3:// store" status_is 0 "$publish" verify --store "$store" --install-dir "$install"

# --- 5b. Two delta steps, installed from radosgw ------------------------------
# A store of its own beside live/: a base holding a pack that does not
# compress, 1.1.0 changing 16 bytes inside it, 1.2.0 inserting 4 KiB into it
# (shifting the rest) and changing readme.txt. Each patch push rebuilds the
# previous version from the bucket to make its delta archive.
echo "--- two delta steps, installed from radosgw"
section_started=$SECONDS
delta_store=s3://games/delta
delta_builds="$work/delta-builds"
mkdir -p "$delta_builds"
cp -a "$builds/1.0.0" "$delta_builds/1.0.0"
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(74).randbytes(2000000))' \
  >"$delta_builds/1.0.0/data/noise.pak"
cp -a "$delta_builds/1.0.0" "$delta_builds/1.1.0"
printf 'changed in 1.1.0' | dd of="$delta_builds/1.1.0/data/noise.pak" bs=1 seek=1000000 conv=notrunc status=none
cp -a "$delta_builds/1.1.0" "$delta_builds/1.2.0"
{ head -c 500000 "$delta_builds/1.1.0/data/noise.pak"
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(120).randbytes(4096))'
  tail -c +500001 "$delta_builds/1.1.0/data/noise.pak"; } >"$delta_builds/1.2.0/data/noise.pak"
echo "readme of 1.2.0" >"$delta_builds/1.2.0/readme.txt"
check "push base 1.0.0 to $delta_store" status_is 0 "$publish" push --store "$delta_store" \
  --build "$delta_builds/1.0.0" --version 1.0.0 --base
previous=1.0.0
for version in 1.1.0 1.2.0; do
  check "push $version" status_is 0 "$publish" push --store "$delta_store" --build "$delta_builds/$version" --version "$version"
  check "its delta archive made against $previous downloaded from the bucket, and offered" \
    output_has "Delta archive: windows/$version.delta.zip, 1 deltas," \
    "against version $previous downloaded from the store and rebuilt" "Version \"$version\" is live."
  previous=$version
done
check "both patch steps announce a delta archive of their size and SHA-256, under a tenth of the patch archive" \
  python3 - "$rgw_url/games/delta" <<'PY'
import hashlib, json, sys, urllib.request
base = sys.argv[1]
steps = {v["version"]: v for v in json.load(urllib.request.urlopen(f"{base}/version-history.json"))["versions"]}
problems = []
for version in ("1.1.0", "1.2.0"):
    member = steps[version].get("delta")
    if member is None:
        problems.append(f"{version} announces no delta: {steps[version]}")
        continue
    body = urllib.request.urlopen(f"{base}/windows/{version}.delta.zip").read()
    if (member["size"], member["sha256"]) != (len(body), hashlib.sha256(body).hexdigest()):
        problems.append(f"{version}: member {member}, archive of {len(body)} bytes")
    if member["size"] * 10 > steps[version]["size"]:
        problems.append(f"{version}: delta {member['size']} bytes beside a patch archive of {steps[version]['size']}")
for problem in problems:
    print("  " + problem)
sys.exit(1 if problems else 0)
PY

# radosgw's beast front end logs every request (debug rgw 1, set in
# ceph-cluster.sh) to client.rgw.log, written by a thread of its own: a
# request for a name of its own marks a place in it once its line is there.
rgw_log="$ceph_dir/log/client.rgw.log"
rgw_mark() {  # rgw_mark NAME: requests NAME and waits for its line in the log
  curl -s -o /dev/null "$rgw_url/games/delta/$1"
  for _ in $(seq 100); do grep -qF "GET /games/delta/$1 " "$rgw_log" && return 0; sleep 0.1; done
  echo "  radosgw's log has no line for $1"
  return 1
}
delta_install="$work/delta-install"
check "fresh directory, first run: the base" update_from "$rgw_url/games/delta" "$delta_install" 1.0.0
check "at 1.0.0 it is the 1.0.0 build" matches_build "$delta_install" "$delta_builds/1.0.0" 1.0.0
check "a mark in radosgw's log before the update" rgw_mark "mark-before-$$"
check "second run: the two patch steps" update_from "$rgw_url/games/delta" "$delta_install" 1.1.0 1.2.0
check "a mark after it" rgw_mark "mark-after-$$"
check "at 1.2.0 it is the 1.2.0 build, byte for byte" matches_build "$delta_install" "$delta_builds/1.2.0" 1.2.0
check "radosgw was asked for both delta archives and for no patch archive" python3 - "$rgw_log" "$$" <<'PY'
import re, sys
lines = open(sys.argv[1], errors="replace").read().splitlines()
def at(name):
    return next(i for i, line in enumerate(lines) if f"GET /games/delta/{name} " in line)
requests = []
for line in lines[at(f"mark-before-{sys.argv[2]}") + 1:at(f"mark-after-{sys.argv[2]}")]:
    found = re.search(r' beast: \S+ \S+ - (\S+) \[[^]]*\] "(\S+) (\S+) [^"]*" (\d+)', line)
    if found:
        requests.append(found.groups())
paths = [path.split("?")[0] for _, _, path, _ in requests]
fetched = {path for user, method, path, status in requests if method == "GET" and status in ("200", "206")}
problems = [f"not fetched: {name}" for name in
            ("/games/delta/windows/1.1.0.delta.zip", "/games/delta/windows/1.2.0.delta.zip") if name not in fetched]
problems += [f"asked for {path}" for path in paths if path.endswith(".patch.zip")]
if problems:
    print("  " + "\n  ".join(problems))
    print("  the requests:\n  " + "\n  ".join(" ".join(r) for r in requests))
sys.exit(1 if problems else 0)
PY
echo "two delta steps: $((SECONDS - section_started)) s"

# --- 6. upload ----------------------------------------------------------------
echo "--- upload: files, then the manifest last"
release="$work/release"
mkdir -p "$release"
head -c 200000 /dev/urandom >"$release/orlix-setup.exe"
echo "signature" >"$release/orlix-setup.exe.minisig"
echo '{"version":"2.0.0"}' >"$release/update.json"
upload=("$publish" upload --store s3://games/launcher --prefix packages "$release/orlix-setup.exe"
        "$release/orlix-setup.exe.minisig" --last "$release/update.json" --json)
check "upload" status_is 0 "${upload[@]}"
check "the package in parts, the manifest last" output_has '"part":4,"of":4' \
  '{"step":"publish","name":"packages/orlix-setup.exe","result":"created"}' \
  '{"step":"last","name":"update.json","result":"created"}'
check "the package is what was uploaded" sh -c "curl -sf '$rgw_url/games/launcher/packages/orlix-setup.exe' | cmp -s - '$release/orlix-setup.exe'"
check "upload again: nothing new" status_is 0 "${upload[@]}"
check "everything already there" output_has '"result":"already there"' 'Everything was already in the store.'
echo '{"version":"2.0.1"}' >"$release/update.json"
echo "other signature" >"$release/orlix-setup.exe.minisig"
check "upload with a changed signature is refused" status_is 3 "${upload[@]}"
check "and the manifest left alone" sh -c "curl -sf '$rgw_url/games/launcher/update.json' | grep -q '2.0.0'"

# --- 7. A channel, status and prune ---------------------------------------------
echo "--- a channel, status and prune, with listings of five keys a page"
section_started=$SECONDS
paged_listing() {  # radosgw answers at most five keys a page from now on
  ceph --admin-daemon "$ceph_dir/run/client.rgw.asok" config set rgw_max_listing_results 5 >/dev/null &&
    signed -f -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games?list-type=2&max-keys=1000&prefix=live%2F" |
    grep -q '<IsTruncated>true</IsTruncated>'
}
check "radosgw lists five keys a page" paged_listing
alpha_build="$work/alpha"
cp -a "$case_dir" "$alpha_build"
echo "a test level" >"$alpha_build/data/levels/level5.map"
check "push 1.4.0 to a channel alpha" status_is 0 "$publish" push --store "$store" --build "$alpha_build" --version 1.4.0 --channel alpha
check "status" status_is 0 "$publish" status --store "$store"
check "names the channel" output_has "Channel alpha (s3://games/live (channel alpha)): latestVersion 1.4.0"   "2 catalogues, nobody stranded."
# The studio drops the channel; an archive left by hand has a name a listing must encode.
signed -f -o /dev/null -X DELETE -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/live/channels/alpha/version-history.json"
printf 'left by hand' >"$work/odd.zip"
check "an archive named \"windows/old 1+1.zip\"" signed -f -o /dev/null -T "$work/odd.zip" \
  -H "x-amz-content-sha256: $(sha256sum "$work/odd.zip" | cut -c1-64)" "$rgw_url/games/live/windows/old%201%2B1.zip"
unneeded=(channels/alpha/windows/1.0.0.base.zip channels/alpha/windows/1.1.0.patch.zip channels/alpha/windows/1.2.0.patch.zip
          channels/alpha/windows/1.3.0.patch.zip channels/alpha/windows/1.4.0.patch.zip "windows/old 1+1.zip")
live_state() {  # the live catalogue's bytes and each live archive's ETag and size
  local name
  curl -sf "$rgw_url/games/live/version-history.json" | sha256sum
  for name in 1.0.0.base 1.1.0.patch 1.2.0.patch 1.3.0.patch; do
    curl -sfI "$rgw_url/games/live/windows/$name.zip" | tr -d '\r' | grep -i -e '^etag:' -e '^content-length:' || echo "$name missing"
  done
}
live_state >"$work/live-before.txt"

printf 'pid 1\nhost elsewhere\n' >"$work/lock"
check "a lock held by another push" signed -f -o /dev/null -T "$work/lock" \
  -H "x-amz-content-sha256: $(sha256sum "$work/lock" | cut -c1-64)" "$rgw_url/games/live/publish.lock"
check "prune is refused while the store is locked" status_is 1 "$publish" prune --store "$store" --older-than 0
check "naming the lock" output_has "The store is locked by another push (pid 1, host elsewhere)"
check "a dry run takes no lock" status_is 0 "$publish" prune --store "$store" --older-than 0 --dry-run --json
signed -f -o /dev/null -X DELETE -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/live/publish.lock"
check "and lists exactly the dropped channel's archives and the one left by hand" python3 - "$work/last.out" "${unneeded[@]}" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
listed = sorted(line["name"] for line in lines if line["step"] == "prune")
if listed != sorted(sys.argv[2:]) or "nothing was changed" not in lines[-1]["text"]:
    print(f"  listed {listed}, last line {lines[-1]}")
    sys.exit(1)
PY
check "prune records them, within the grace period" status_is 0 "$publish" prune --store "$store" --older-than 0
check "nothing removed yet" output_has "0 archive(s) removed, ${#unneeded[@]} wait for the grace period."
sleep 1.1
check "prune removes them once unneeded for longer than the grace period" status_is 0 "$publish" prune --store "$store" --older-than 0 --json
check "all of them" output_has '"name":"windows/old 1+1.zip"' '"result":"removed"' "${#unneeded[@]} archive(s) removed, 0 wait for the grace period."
all_gone() {
  local name path code
  for name in "${unneeded[@]}"; do
    path=${name// /%20}
    code=$(signed -o /dev/null -w '%{http_code}' -I -H "x-amz-content-sha256: $empty_sha" "$rgw_url/games/live/${path//+/%2B}")
    [ "$code" = 404 ] || { echo "  $name: $code"; return 1; }
  done
}
check "they are gone from the bucket" all_gone
live_unchanged() { live_state | diff "$work/live-before.txt" -; }
check "every live archive and the catalogue are untouched" live_unchanged
check "prune again: nothing left to do" status_is 0 "$publish" prune --store "$store" --older-than 0
check "the record is empty" output_has "0 archive(s) removed, 0 wait for the grace period."
check "verify still passes" status_is 0 "$publish" verify --store "$store" --install-dir "$install"
echo "channel, status and prune: $((SECONDS - section_started)) s"

# The catalogue uploaded again by another client: no metadata, and the body
# without its revision (which then counts as 0).
echo "--- the catalogue uploaded again by another client"
curl -sf "$rgw_url/games/live/version-history.json" |
  python3 -c 'import json,sys; c=json.load(sys.stdin); c.pop("revision"); print(json.dumps(c, indent=2))' >"$work/by-hand.json"
check "uploaded by hand" signed -f -o /dev/null -T "$work/by-hand.json" -H "Content-Type: application/json" \
  -H "x-amz-content-sha256: $(sha256sum "$work/by-hand.json" | cut -c1-64)" "$rgw_url/games/live/version-history.json"
for version in 1.5.0 1.6.0; do
  cp -a "$case_dir" "$work/build-$version"
  echo "level of $version" >"$work/build-$version/data/levels/level5.map"
  check "push $version after it" status_is 0 "$publish" push --store "$store" --build "$work/build-$version" --version "$version"
done
check "revision 2: signed, in body and step, with each archive's size and SHA-256" signed_catalogue_is 2

echo "radosgw stage: $((SECONDS - started)) s"
exit "$failed"
