#!/usr/bin/env bash
# Builds the static libraries the Windows launcher links -- libcurl (Schannel,
# zlib), libbz2, liblzma, libzstd, libsodium and ISA-L -- for
# x86_64-w64-mingw32 from the Debian source packages of the versions this
# machine's Debian ships, with Debian's patches. zlib is mingw-w64's own
# (libz-mingw-w64-dev), not built here.
#
# Built once per machine into a cache outside the checkout, keyed by the
# exact source versions, the cross-toolchain's package versions and the
# recipe revision below; a rerun with the same key only prints the path.
# Should the archive list a version whose files it cannot deliver, the next
# older version is built instead, and manifest.txt tells which.
#   scripts/windows-libs.sh
# Environment: ORLIX_CACHE_DIR (default ~/.cache/orlix).
# Prints the prefix (lib/*.a, include/, lib/pkgconfig/*.pc, manifest.txt)
# as the last line on stdout; progress and logs go to stderr.
set -euo pipefail

# Bump when a builder changes what ends up in the prefix.
recipe_revision=2

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
builders="$here/lib/windows-libs"
. "$builders/step.sh"
. "$here/lib/cache-entry.sh"
root="${ORLIX_CACHE_DIR:-$HOME/.cache/orlix}/windows-libs"

# Binary package whose source package is built, and its builder.
components=(
  "libcurl4-openssl-dev curl"
  "libbz2-dev bzip2"
  "liblzma-dev xz"
  "libzstd-dev zstd"
  "libsodium-dev sodium"
  "libisal-dev isal"
)
# Packages of the cross toolchain whose versions shape the result.
toolchain_packages=(gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev nasm)

# "BINARY SOURCE VERSION" for apt's candidate of each binary package, from
# one apt-cache run (each run reads all package lists). The Source field
# names a version of its own only when the binary was rebuilt alone.
candidate_sources() {
  apt-cache show --no-all-versions "$@" | awk '
    function flush() {
      if (pkg != "") print pkg, (source != "" ? source : pkg), (sv != "" ? sv : version)
      pkg = source = sv = version = ""
    }
    /^Package:/ { flush(); pkg = $2 }
    /^Version:/ { version = $2 }
    /^Source:/ { source = $2; if ($3 ~ /^\(/) { sv = $3; gsub(/[()]/, "", sv) } }
    END { flush() }'
}

binaries=()
for c in "${components[@]}"; do
  read -r binary _ <<<"$c"
  binaries+=("$binary")
done
declare -A source_of
while read -r binary source version; do
  source_of[$binary]="$source $version"
done < <(candidate_sources "${binaries[@]}")

key_text="recipe $recipe_revision"$'\n'
requests=()
for c in "${components[@]}"; do
  read -r binary builder <<<"$c"
  [ -n "${source_of[$binary]:-}" ] || { echo "windows-libs: apt knows no candidate for $binary" >&2; exit 1; }
  read -r source version <<<"${source_of[$binary]}"
  key_text+="$builder $source $version"$'\n'
  requests+=("$source=$version")
done
declare -A installed
while read -r package version; do
  installed[$package]=$version
done < <(dpkg-query -W -f='${Package} ${Version}\n' "${toolchain_packages[@]}")
for p in "${toolchain_packages[@]}"; do
  key_text+="$p ${installed[$p]}"$'\n'
done
begin_keyed_build windows-libs "$root"

mkdir -p "$work/logs"
step fetch "$here/lib/debian-sources-fetch.sh" "$work" "${requests[@]}" >"$work/fetched" 2>"$work/logs/fetch.log" ||
  { tail -n 30 "$work/logs/fetch.log" >&2; exit 1; }
grep -i '^warning' "$work/logs/fetch.log" >&2 || true
grep '^step fetch' "$work/logs/fetch.log" | awk '{ printf "windows-libs: sources fetched and unpacked in %.0f s (processor %.0f s)\n", $3, $4 }' >&2

staging="$work/prefix"
mkdir -p "$staging"
declare -A fetched
built_versions=
i=0
for c in "${components[@]}"; do
  read -r _ builder <<<"$c"
  i=$((i + 1))
  fetched[$builder]=$(sed -n "${i}p" "$work/fetched")
  built_versions+="$builder ${fetched[$builder]% *}"$'\n'
done

# "windows-libs: xz took 99 s (processor 89 s): configure 14 s (8 s), ..."
# from a builder's log, whose step lines give each phase.
report_steps() {
  local builder=$1
  awk -v builder="$builder" '
    $1 == "step" { wall += $3; cpu += $4; phases = phases sprintf("%s%s %.0f s (%.0f s)", (phases == "" ? "" : ", "), $2, $3, $4) }
    END { printf "windows-libs: %s took %.0f s (processor %.0f s): %s\n", builder, wall, cpu, phases }' \
    "$work/logs/$builder.log" >&2
}

build() {
  local builder=$1 source version dir
  read -r source version dir <<<"${fetched[$builder]}"
  echo "windows-libs: $builder from $source $version" >&2
  "$builders/$builder.sh" "$dir" "$staging" >"$work/logs/$builder.log" 2>&1 ||
    { tail -n 40 "$work/logs/$builder.log" >&2; echo "windows-libs: $builder failed" >&2; return 1; }
  report_steps "$builder"
}

# Two builders at a time, longest first (processor seconds of a cold build:
# curl 158, sodium 138, xz 89, zstd 31, bzip2 14, isal 10), each with two
# jobs: while libsodium's autoreconf and configure use one core, curl's
# compile takes the rest, and the short builds fill in as the long ones end.
export ORLIX_WINDOWS_LIBS_JOBS=2
running=0
status=0
for builder in curl sodium xz zstd bzip2 isal; do
  if [ "$running" -eq 2 ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  [ "$status" -eq 0 ] || break
  build "$builder" &
  running=$((running + 1))
done
for ((; running > 0; running--)); do
  wait -n || status=1
done
[ "$status" -eq 0 ] || exit 1

"$builders/finish-prefix.sh" "$staging"
{
  echo "# Static libraries for x86_64-w64-mingw32 (scripts/windows-libs.sh)."
  echo "# Consumers define CURL_STATICLIB, LZMA_API_STATIC and SODIUM_STATIC"
  echo "# (the .pc files' Cflags carry them) and link with -static."
  echo "# Key $key from:"
  printf '%s' "$key_text" | sed 's/^/#   /'
  echo "# Built from:"
  printf '%s' "$built_versions"
} >"$staging/manifest.txt"

mv -T "$staging" "$prefix"
read_cpu_ticks
echo "windows-libs: done in $((SECONDS - started)) s (processor $((cpu_ticks / 100)) s)" >&2
echo "$prefix"
