# Sourced by the scripts that fill one entry of the machine's cache outside
# the checkout (scripts/windows-libs.sh, scripts/windows-librsync.sh,
# scripts/windows-brotli.sh, scripts/windows-webview2-sdk.sh).

# claim_cache_entry ROOT DIR SCRATCH: when DIR is there, prints it and ends
# the script. Otherwise takes ROOT's lock for the rest of the script (one
# fill at a time per cache), looks again -- a run that waited finds the
# other's result -- and removes the ROOT/SCRATCH-* an interrupted run left,
# which is never taken as a result.
claim_cache_entry() {
  local root=$1 dir=$2 scratch=$3
  if [ -d "$dir" ]; then
    echo "$dir"
    exit 0
  fi
  mkdir -p "$root"
  exec 9>"$root/.lock"
  flock 9
  if [ -d "$dir" ]; then
    echo "$dir"
    exit 0
  fi
  rm -rf "$root/$scratch"-*
}

# begin_keyed_build NAME ROOT: for the builders whose entry is named by a hash
# of $key_text. Sets key and prefix (ROOT/key); when the entry is there, prints
# it and ends the script; otherwise claims it as claim_cache_entry does and
# sets work (a scratch directory under ROOT, removed on exit) and started.
begin_keyed_build() {
  local name=$1 root=$2
  key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
  prefix="$root/$key"
  claim_cache_entry "$root" "$prefix" .build
  work=$(mktemp -d "$root/.build-$key-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  started=$SECONDS
  echo "$name: building $key in $work" >&2
}
