#!/usr/bin/env bash
# Download benchmark: orlix-invoke download_update against curl -o, both
# fetching the same archive over HTTPS from nginx on 127.0.0.1.
#
#   bench/download/run.sh [RUNS]      (default 3 runs per measurement)
#
# Prints throughput of each tool for a 1 GiB archive, the ratio, and the peak
# RSS of orlix-invoke for a 100 MB and a 1 GiB archive. These archives are
# random bytes, not ZIP files: the run downloads the whole body and then fails
# at once in extraction ("invalid Zip archive: …"), so its wall time and peak
# RSS are those of the download phase.
#
# Then a whole install: download_update of the extraction benchmark's game
# archive (bench/extract/make_archive.py: 1 GB unpacked; taken from
# build/bench-extract/game.zip, or GAME_ZIP, or made once) into an empty
# directory, against curl -o to a file, bsdtar -xf and deleting the file.
# The same install once more from a store that carries the checked members
# (revision, expiry, the archive's size, SHA-256 and growth) and signs its
# catalogue with the development content key, which the launcher gets through
# ORLIX_CONTENT_PUBKEY: what checking costs of the wall time (goal: at most
# 5 %). And the SHA-256 rates over the game archive: the launcher's digest
# (the system's library), the portable C digest it had before, and sha256sum.
# Needs nginx, openssl, curl, bsdtar, minisign and GNU time (scripts/deps.sh
# installs them); builds build/bin/orlix-invoke and the rate tool.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-3}"
invoke="$PWD/build/bin/orlix-invoke"
rate_tool="$PWD/build/bin/sha256_rate_bench"
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target orlix-invoke sha256_rate_bench >/dev/null
for tool in nginx openssl curl bsdtar minisign sha256sum /usr/bin/time python3; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || [ -x "/usr/sbin/$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d /tmp/orlix-bench-download.XXXXXX)"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# --- content store: self-signed certificate, catalogue, two archives -----------
mkdir -p "$work/www/small/windows" "$work/www/large/windows" "$work/nginx/logs"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:TRUE" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
for store in small large; do
  printf '{"latestVersion":"1.0.0","currentBase":"1.0.0","versions":[{"version":"1.0.0","type":"base"}]}' \
    > "$work/www/$store/version-history.json"
done
head -c $((100 * 1000 * 1000)) /dev/urandom > "$work/www/small/windows/1.0.0.base.zip"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/large/windows/1.0.0.base.zip"

game_zip="${GAME_ZIP:-$PWD/build/bench-extract/game.zip}"
if [ ! -f "$game_zip" ]; then
  echo "writing the game archive (once; kept in build/bench-extract)..." >&2
  mkdir -p build/bench-extract
  python3 bench/extract/make_archive.py build/bench-extract
  game_zip="$PWD/build/bench-extract/game.zip"
fi
mkdir -p "$work/www/game/windows"
cp "$game_zip" "$work/www/game/windows/1.0.0.base.zip"
printf '{"latestVersion":"1.0.0","currentBase":"1.0.0","versions":[{"version":"1.0.0","type":"base"}]}' \
  > "$work/www/game/version-history.json"

# The same archive in a store that checks: the members and a signed catalogue.
mkdir -p "$work/www/checked/windows" "$work/www/checked/signatures" "$work/data"
ln "$work/www/game/windows/1.0.0.base.zip" "$work/www/checked/windows/1.0.0.base.zip"
sha256sum_started=$(date +%s.%N)
archive_sha256=$(sha256sum "$work/www/checked/windows/1.0.0.base.zip" | cut -d' ' -f1)
sha256sum_seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$sha256sum_started" "$(date +%s.%N)")
python3 - "$work/www/checked" "$archive_sha256" <<'PY'
import json, os, sys, zipfile
store, digest = sys.argv[1], sys.argv[2]
archive = os.path.join(store, "windows", "1.0.0.base.zip")
with zipfile.ZipFile(archive) as z:
    growth = sum(i.file_size for i in z.infolist() if not i.is_dir())
catalogue = {"latestVersion": "1.0.0", "currentBase": "1.0.0", "revision": 1, "expires": "2099-01-01T00:00:00Z",
             "versions": [{"version": "1.0.0", "type": "base", "size": os.path.getsize(archive), "sha256": digest,
                           "growth": growth}]}
with open(os.path.join(store, "version-history.json"), "w") as out:
    out.write(json.dumps(catalogue))
PY
catalogue_sha256=$(sha256sum "$work/www/checked/version-history.json" | cut -d' ' -f1)
minisign -S -s tools/signing/dev-content-key.secret -m "$work/www/checked/version-history.json" \
  -x "$work/www/checked/signatures/$catalogue_sha256.minisig" </dev/null >/dev/null
content_key=$(base64 -w0 tools/signing/dev-content-key.pub)
chmod -R a+rX "$work/www"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    root $work/www;
  }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf --cacert "$work/cert.pem" -o /dev/null "https://127.0.0.1:$port/small/version-history.json" && break
  sleep 0.1
done

# --- measurements: "seconds peak_rss_kib" per run -------------------------------
measure_curl() {
  rm -f "$work/curl.out"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    curl -sSf --cacert "$work/cert.pem" -o "$work/curl.out" "https://127.0.0.1:$port/large/windows/1.0.0.base.zip"
  tail -n 1 "$work/time.txt"  # GNU time puts a line about the exit status first
}

measure_invoke() {  # $1: store (small or large)
  rm -rf "$work/install"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" env \
    ORLIX_CONTENT_URL="https://127.0.0.1:$port/$1" ORLIX_CA_FILE="$work/cert.pem" \
    "$invoke" download_update "{\"installDir\":\"$work/install\"}" > "$work/invoke.out" || true
  if ! tail -n 1 "$work/invoke.out" | grep -q '^{"err":"invalid Zip archive'; then
    echo "unexpected outcome: $(tail -n 1 "$work/invoke.out")" >&2
    exit 1
  fi
  tail -n 1 "$work/time.txt"  # GNU time puts a line about the exit status first
}

measure_install_ours() {
  rm -rf "$work/install"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" env \
    ORLIX_CONTENT_URL="https://127.0.0.1:$port/game" ORLIX_CA_FILE="$work/cert.pem" \
    "$invoke" download_update "{\"installDir\":\"$work/install\"}" > "$work/invoke.out"
  tail -n 1 "$work/invoke.out" | grep -q '^{"ok":null}$' || { echo "install failed: $(tail -n 1 "$work/invoke.out")" >&2; exit 1; }
  tail -n 1 "$work/time.txt"
}

measure_install_checked() {
  rm -rf "$work/install"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" env \
    ORLIX_CONTENT_URL="https://127.0.0.1:$port/checked" ORLIX_CA_FILE="$work/cert.pem" \
    ORLIX_CONTENT_PUBKEY="$content_key" XDG_DATA_HOME="$work/data" \
    "$invoke" download_update "{\"installDir\":\"$work/install\"}" > "$work/invoke.out"
  tail -n 1 "$work/invoke.out" | grep -q '^{"ok":null}$' || { echo "checked install failed: $(tail -n 1 "$work/invoke.out")" >&2; exit 1; }
  tail -n 1 "$work/time.txt"
}

measure_install_curl_bsdtar() {
  rm -rf "$work/theirs"
  mkdir -p "$work/theirs"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time.txt" sh -c '
    curl -sSf --cacert "$1" -o "$2/game.zip" "$3" && bsdtar -xf "$2/game.zip" -C "$2" && rm "$2/game.zip"' \
    sh "$work/cert.pem" "$work/theirs" "https://127.0.0.1:$port/game/windows/1.0.0.base.zip"
  tail -n 1 "$work/time.txt"
}

collect() {  # $1: label, rest: command
  local label="$1"; shift
  for _ in $(seq "$runs"); do echo "$label $("$@")"; done
}

{
  collect curl measure_curl
  collect invoke_large measure_invoke large
  collect invoke_small measure_invoke small
  # The two installs take turns, so that neither gets the quieter minutes.
  for _ in $(seq "$runs"); do
    echo "install_ours $(measure_install_ours)"
    echo "install_checked $(measure_install_checked)"
  done
  collect install_theirs measure_install_curl_bsdtar
} > "$work/results.txt"
sync
"$rate_tool" "$work/www/checked/windows/1.0.0.base.zip" 3 > "$work/rates.txt"
archive_bytes=$(stat -c %s "$work/www/checked/windows/1.0.0.base.zip")
echo "sha256sum $(python3 -c "import sys; print(round(int(sys.argv[1]) / 2**20 / float(sys.argv[2])))" "$archive_bytes" "$sha256sum_seconds") $archive_sha256" >> "$work/rates.txt"

python3 - "$work/results.txt" "$runs" "$work/rates.txt" "$(nproc)" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, seconds, rss = line.split()
    rows.setdefault(label, []).append((float(seconds), int(rss)))
runs = sys.argv[2]
gib, small = 1024 ** 3, 100 * 1000 * 1000
def median_seconds(label): return statistics.median(s for s, _ in rows[label])
def peak_mib(label): return max(r for _, r in rows[label]) / 1024
curl_s, ours_s = median_seconds("curl"), median_seconds("invoke_large")
print(f"Download over HTTPS from nginx on 127.0.0.1 (median of {runs} runs; peak RSS is the largest seen)")
print(f"{'tool':<34}{'archive':>10}{'seconds':>10}{'MiB/s':>10}{'peak RSS MiB':>15}")
print(f"{'curl -o':<34}{'1 GiB':>10}{curl_s:>10.2f}{gib / 2**20 / curl_s:>10.0f}{peak_mib('curl'):>15.1f}")
print(f"{'orlix-invoke download_update':<34}{'1 GiB':>10}{ours_s:>10.2f}{gib / 2**20 / ours_s:>10.0f}{peak_mib('invoke_large'):>15.1f}")
small_s = median_seconds("invoke_small")
print(f"{'orlix-invoke download_update':<34}{'100 MB':>10}{small_s:>10.2f}{small / 2**20 / small_s:>10.0f}{peak_mib('invoke_small'):>15.1f}")
print(f"throughput ratio orlix-invoke / curl: {curl_s / ours_s:.2f}x (goal: at least 0.90x)")
diff = peak_mib("invoke_large") - peak_mib("invoke_small")
print(f"peak RSS of orlix-invoke, 1 GiB minus 100 MB: {diff:+.1f} MiB (goal: within 5 MiB)")
ours_i, theirs_i = median_seconds("install_ours"), median_seconds("install_theirs")
print()
print(f"Whole install of the game archive, download and extraction (median of {runs} runs)")
print(f"{'tool':<44}{'seconds':>10}{'peak RSS MiB':>15}")
print(f"{'orlix-invoke download_update':<44}{ours_i:>10.2f}{peak_mib('install_ours'):>15.1f}")
print(f"{'curl -o, bsdtar -xf, rm':<44}{theirs_i:>10.2f}{peak_mib('install_theirs'):>15.1f}")
print(f"wall time ours / theirs: {ours_i / theirs_i:.2f}x")
checked_i = median_seconds("install_checked")
print()
print(f"The same install from a store with the checked members and a signed catalogue (median of {runs} runs)")
print(f"{'store':<44}{'seconds':>10}{'peak RSS MiB':>15}")
print(f"{'without the members':<44}{ours_i:>10.2f}{peak_mib('install_ours'):>15.1f}")
print(f"{'with them (signature, size, SHA-256, room)':<44}{checked_i:>10.2f}{peak_mib('install_checked'):>15.1f}")
print(f"checking costs {100 * (checked_i - ours_i) / ours_i:+.1f} % of the wall time (goal: at most 5 %)")
print()
rates = [line.split() for line in open(sys.argv[3])]
digests = {digest for _, _, digest in rates}
print(f"SHA-256 of the game archive in memory, best of 3; sha256sum from the page cache ({sys.argv[4]} processors)")
names = {"system-library": "the launcher's (libcrypto)", "portable-c": "the launcher's before (portable C)",
         "sha256sum": "sha256sum"}
for name, rate, _ in rates:
    print(f"{names.get(name, name):<44}{int(float(rate)):>10} MiB/s")
print("digests agree" if len(digests) == 1 else f"DIGESTS DIFFER: {digests}")
PY
