#!/usr/bin/env bash
# Publishes a launcher package as a newer version on the local self-update
# host, signed with the development key (tools/signing/).
#   tools/devservices/publish_dev_update.sh UPDATE_DIR UPDATE_BASE_URL [VERSION] [PACKAGE]
# UPDATE_DIR is the directory orlix-devservices --update serves; UPDATE_BASE_URL
# the host's base URL (https://127.0.0.1:8445). The package defaults to the
# built launcher, the version to 0.2.0.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,7p' "$0" >&2
  exit 2
fi
dir=$1
base=${2%/}
version=${3:-0.2.0}
repo=$(cd "$(dirname "$0")/../.." && pwd)
source_package=${4:-$repo/build/bin/Launcher}

mkdir -p "$dir/packages"
package="$dir/packages/Launcher-$version"
cp "$source_package" "$package"
python3 "$repo/tools/signing/sign_update.py" --package "$package" --version "$version" \
  --url "$base/packages/Launcher-$version" --platform linux-x86_64 \
  --manifest "$dir/update.json" --notes "Development build published by publish_dev_update.sh"
echo "Published launcher $version in $dir"
