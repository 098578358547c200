#!/usr/bin/env bash
# Fetches the source of Debian's brotli (the version this machine's Debian
# ships, with Debian's patches) once per machine, for the Windows build's
# Brotli decoder: the windows preset compiles its c/common and c/dec files
# into the launcher (src/shell/CMakeLists.txt), so no prebuilt library is
# needed. Cached under ${ORLIX_CACHE_DIR:-~/.cache/orlix}/windows-brotli/VERSION/.
#   scripts/windows-brotli.sh
# Prints the unpacked source directory (holding c/dec, c/common, c/include)
# as the last line on stdout; progress goes to stderr.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib/cache-entry.sh"
root="${ORLIX_CACHE_DIR:-$HOME/.cache/orlix}/windows-brotli"

read -r source version < <(apt-cache show --no-all-versions libbrotli-dev |
  awk '/^Version:/ { v = $2 } /^Source:/ { s = $2 } END { print (s != "" ? s : "brotli"), v }')
[ -n "$version" ] || { echo "windows-brotli: apt knows no candidate for libbrotli-dev" >&2; exit 1; }
dir="$root/$version"

claim_cache_entry "$root" "$dir" .fetch

work=$(mktemp -d "$root/.fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$here/lib/debian-sources-fetch.sh" "$work" "$source=$version" >"$work/fetched" 2>"$work/fetch.log" ||
  { tail -n 30 "$work/fetch.log" >&2; exit 1; }
read -r _ _ unpacked <"$work/fetched"
for d in c/dec c/common c/include/brotli; do
  [ -d "$unpacked/$d" ] || { echo "windows-brotli: the source has no $d" >&2; exit 1; }
done
mv -T "$unpacked" "$dir"
echo "$dir"
