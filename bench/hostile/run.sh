#!/usr/bin/env bash
# Hostile reply benchmark: the peak RSS and time of `orlix-invoke check_version`
# when the content store answers with a 60 MB catalogue, wide (valid steps) or
# deep ('[' nested 60 million levels), with and without a Content-Length; with
# a catalogue just under the 16 MiB cap that is one object of 1.3 million
# members or one string; and of `orlix-invoke login` when the account service
# answers with a reply just under the 1 MiB cap, one object of 80,000 members
# or one string.
#
#   bench/hostile/run.sh [RUNS]      (default 3 runs each; the largest RSS and time are shown)
#
# The launcher reads at most 16 MiB of a catalogue and refuses JSON nested past
# 64 levels, so each oversized or deep case ends in "error decoding response
# body"; the wide object and the long string are read in time linear in their
# length, keeping only the members the launcher reads. For
# comparison it also runs a 15 MB catalogue that fits under the cap and is
# parsed whole, and the same command against an unreachable store (the
# process's own floor). Needs python3, openssl and GNU time, and a built
# build/bin/orlix-invoke.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-3}"
invoke="$PWD/build/bin/orlix-invoke"
[ -x "$invoke" ] || { echo "build/bin/orlix-invoke is missing: run ./scripts/build.sh first" >&2; exit 1; }
for tool in openssl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done

work="$(mktemp -d /tmp/orlix-bench-hostile.XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:TRUE" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
python3 bench/hostile/serve.py "$work/cert.pem" "$work/key.pem" "$work/port" &
server_pid=$!
for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"
mkdir -p "$work/game"

# Prints "peak_rss_kib seconds last_line" of one run against the store at $1
# (an account service when $2 is "account").
measure() {
  local command=(check_version "{\"installDir\":\"$work/game\"}") variable=ORLIX_CONTENT_URL
  if [ "${2:-}" = account ]; then
    command=(login '{"args":{"email":"player@orlix.test","password":"hunter2"}}')
    variable=ORLIX_ACCOUNT_URL
  fi
  /usr/bin/time -f "%M %e" -o "$work/time.txt" \
    env "$variable=$1" ORLIX_CA_FILE="$work/cert.pem" \
    "$invoke" "${command[@]}" > "$work/out.txt" 2>/dev/null || true
  # GNU time puts "Command exited with non-zero status 1" before its figures.
  echo "$(tail -n 1 "$work/time.txt") $(tail -n 1 "$work/out.txt")"
}

closed_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
printf '%-40s %14s %9s  %s\n' "reply" "peak RSS (MiB)" "seconds" "answer"
for case in "wide-chunked:catalogue 60 MB wide, chunked" "wide-length:catalogue 60 MB wide, Content-Length" \
            "deep-chunked:catalogue 60 MB deep, chunked" "deep-length:catalogue 60 MB deep, Content-Length" \
            "fits:catalogue 15 MB wide, under the cap" \
            "wide-object-length:catalogue 16 MiB, 1.3 M members" "long-string-length:catalogue 16 MiB, one string" \
            "closed:no store (floor)" \
            "account-wide:account 1 MiB, 80 k members" "account-long:account 1 MiB, one string"; do
  path="${case%%:*}"
  label="${case#*:}"
  url="https://127.0.0.1:$port/$path"
  kind=catalogue
  [ "$path" = closed ] && url="https://127.0.0.1:$closed_port"
  case "$path" in account-*) kind=account ;; esac
  worst_kib=0; seconds=0; answer=""
  for _ in $(seq "$runs"); do
    read -r kib secs rest < <(measure "$url" "$kind")
    [ "$kib" -gt "$worst_kib" ] && worst_kib=$kib
    seconds="$(awk -v a="$seconds" -v b="$secs" 'BEGIN { print (b > a) ? b : a }')"
    answer="$rest"
  done
  [ "${#answer}" -gt 60 ] && answer="${answer:0:57}..."
  printf '%-40s %14s %9s  %s\n' "$label" "$(awk -v k="$worst_kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$seconds" "$answer"
done
