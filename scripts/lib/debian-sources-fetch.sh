#!/usr/bin/env bash
# Fetches and unpacks Debian source packages, with Debian's patches applied,
# through a private apt configuration: deb-src entries mirroring the
# machine's own, with lists and caches of its own under WORKDIR, so the
# system's apt configuration and state stay untouched.
#   scripts/lib/debian-sources-fetch.sh WORKDIR SOURCE=VERSION...
# Prints one line "SOURCE VERSION DIRECTORY" per package, DIRECTORY being
# what dpkg-source unpacked under WORKDIR/src. When the archive lists a
# version but cannot deliver its files, the next older version of the same
# source that it can deliver is taken, with a warning on stderr.
set -euo pipefail

workdir=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

apt_dir="$workdir/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$workdir/src"
"$here/apt-deb-src-entries.sh" >"$apt_dir/sources.list.d/deb-src.sources"
: >"$apt_dir/sources.list"

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  # The private directories belong to whoever runs this; apt's download
  # sandbox user could not write them.
  -o "APT::Sandbox::User=$(id -un)"
)

apt-get "${apt_options[@]}" -q update >&2

# Versions of SOURCE the lists know that are older than WANTED, newest first
# in dpkg's order; tried only when WANTED fails to download.
fallback_versions() {
  local source=$1 wanted=$2 v i
  local -a older=()
  while read -r v; do
    dpkg --compare-versions "$v" lt "$wanted" || continue
    # Insertion into a list kept in descending order; the lists are short.
    for ((i = ${#older[@]}; i > 0; i--)); do
      dpkg --compare-versions "${older[i - 1]}" ge "$v" && break
      older[i]=${older[i - 1]}
    done
    older[i]=$v
  done < <(apt-cache "${apt_options[@]}" showsrc --only-source "$source" | awk '/^Version:/ { print $2 }' | sort -u)
  [ ${#older[@]} -eq 0 ] || printf '%s\n' "${older[@]}"
}

fetch() {
  local source=$1 version=$2 before after
  before=$(find "$workdir/src" -mindepth 1 -maxdepth 1 -type d | sort)
  (cd "$workdir/src" && apt-get "${apt_options[@]}" -q source --only-source "$source=$version" >&2) || return 1
  after=$(find "$workdir/src" -mindepth 1 -maxdepth 1 -type d | sort)
  comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -n 1
}

for request in "$@"; do
  source=${request%%=*}
  wanted=${request#*=}
  if dir=$(fetch "$source" "$wanted"); then
    echo "$source $wanted $dir"
    continue
  fi
  found=
  while read -r older; do
    echo "warning: $source $wanted cannot be downloaded; trying $older" >&2
    if dir=$(fetch "$source" "$older"); then
      echo "$source $older $dir"
      found=1
      break
    fi
  done < <(fallback_versions "$source" "$wanted")
  [ -n "$found" ] || { echo "no version of $source could be downloaded" >&2; exit 1; }
done
