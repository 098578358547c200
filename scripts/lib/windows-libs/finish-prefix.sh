#!/usr/bin/env bash
# Trims a freshly installed prefix to what consumers link with -- static
# libraries, headers, pkg-config and CMake package files -- and makes it
# movable: it is built in a staging directory and renamed into the cache.
#   finish-prefix.sh STAGING
set -euo pipefail
staging=$1

# Programs, manuals, documents, and libtool archives (which hold the
# staging path and are of no use without libtool).
rm -rf "$staging/bin" "$staging/share"
find "$staging/lib" -name '*.la' -delete

# pkg-config files locate the prefix from where they lie.
for pc in "$staging"/lib/pkgconfig/*.pc; do
  sed -i "s|$staging|\${pcfiledir}/../..|g" "$pc"
done

if grep -rl --binary-files=without-match -F "$staging" "$staging" >&2; then
  echo "finish-prefix: the files above still name the staging directory" >&2
  exit 1
fi
