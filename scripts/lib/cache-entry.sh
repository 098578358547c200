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
