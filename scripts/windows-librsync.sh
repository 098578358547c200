#!/usr/bin/env bash
# Builds librsync as a DLL for x86_64-w64-mingw32 from the Debian source
# package of the version this machine's Debian ships, with Debian's patches.
# A DLL, not a static library: librsync is under the LGPL 2.1, so the
# launcher ships it as a library of its own, beside the programs, with its
# licence.
#
# Cached outside the checkout like scripts/windows-libs.sh, but under a key
# of its own (source version, cross-toolchain versions, recipe revision), so
# that adding or changing it never rebuilds the other libraries.
#   scripts/windows-librsync.sh
# Environment: ORLIX_CACHE_DIR (default ~/.cache/orlix).
# Prints the prefix (bin/librsync.dll, lib/librsync.dll.a, include/,
# COPYING, copyright, manifest.txt) as the last line on stdout; progress and
# logs go to stderr.
set -euo pipefail

# Bump when the builder changes what ends up in the prefix.
recipe_revision=1

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib/windows-libs/step.sh"
. "$here/lib/cache-entry.sh"
root="${ORLIX_CACHE_DIR:-$HOME/.cache/orlix}/windows-librsync"
binary=librsync-dev
toolchain_packages=(gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 cmake)

read -r source version < <(apt-cache show --no-all-versions "$binary" | awk '
  /^Package:/ { pkg = $2 }
  /^Version:/ { version = $2 }
  /^Source:/ { source = $2; if ($3 ~ /^\(/) { sv = $3; gsub(/[()]/, "", sv) } }
  END { print (source != "" ? source : pkg), (sv != "" ? sv : version) }')
[ -n "${version:-}" ] || { echo "windows-librsync: apt knows no candidate for $binary" >&2; exit 1; }

key_text="recipe $recipe_revision"$'\n'"librsync $source $version"$'\n'
key_text+=$(dpkg-query -W -f='${Package} ${Version}\n' "${toolchain_packages[@]}")$'\n'
begin_keyed_build windows-librsync "$root"
mkdir -p "$work/logs"
"$here/lib/debian-sources-fetch.sh" "$work" "$source=$version" >"$work/fetched" 2>"$work/logs/fetch.log" ||
  { tail -n 30 "$work/logs/fetch.log" >&2; exit 1; }
grep -i '^warning' "$work/logs/fetch.log" >&2 || true
read -r _ built_version dir <"$work/fetched"

staging="$work/prefix"
"$here/lib/windows-librsync/build.sh" "$dir" "$staging" >"$work/logs/build.log" 2>&1 ||
  { tail -n 40 "$work/logs/build.log" >&2; echo "windows-librsync: build failed" >&2; exit 1; }
{
  echo "# librsync as a DLL for x86_64-w64-mingw32 (scripts/windows-librsync.sh)."
  echo "# Key $key from:"
  printf '%s' "$key_text" | sed 's/^/#   /'
  echo "# Built from:"
  echo "librsync $built_version"
} >"$staging/manifest.txt"

mv -T "$staging" "$prefix"
echo "windows-librsync: done in $((SECONDS - started)) s" >&2
echo "$prefix"
