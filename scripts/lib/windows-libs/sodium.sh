#!/usr/bin/env bash
# Builds libsodium's static library alone (no tests) and installs it with its
# headers and libsodium.pc. The source package carries no generated
# configure, so autoreconf makes it (as Debian's own build does).
#   sodium.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

(cd "$src" && autoreconf -fi >/dev/null 2>&1)
build="$src/build-windows"
mkdir -p "$build"
cd "$build"
# No stack protector: with it every consumer would also need libssp.
"$src/configure" --host="$host" --prefix="$prefix" \
  --disable-shared --enable-static --disable-ssp \
  --disable-dependency-tracking >/dev/null
make -C src/libsodium -j"$jobs"
make -C src/libsodium install
make install-pkgconfigDATA

# sodium/export.h marks its functions dllimport on Windows unless SODIUM_STATIC.
sed -i '/^Cflags:/{/SODIUM_STATIC/!s/$/ -DSODIUM_STATIC/}' "$prefix/lib/pkgconfig/libsodium.pc"
