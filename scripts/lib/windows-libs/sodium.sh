#!/usr/bin/env bash
# Builds libsodium's static library alone (no tests) and installs it with its
# headers and libsodium.pc. The source package carries no generated
# configure, so autoreconf makes it (as Debian's own build does).
#
# --enable-minimal: only the high-level API, which holds all the launcher
# uses (crypto_sign_verify_detached with Ed25519, crypto_generichash with
# BLAKE2b, sodium_base642bin); it leaves out deprecated and low-level
# primitives such as scrypt, XChaCha20 boxes and ristretto255.
#   sodium.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

regenerate() { (cd "$src" && autoreconf -fi >/dev/null 2>&1); }
build="$src/build-windows"
configure() {
  mkdir -p "$build"
  cd "$build"
  # No stack protector: with it every consumer would also need libssp.
  "$src/configure" --host="$host" --prefix="$prefix" \
    --disable-shared --enable-static --enable-minimal --disable-ssp \
    --disable-dependency-tracking >/dev/null
}
install_library() {
  make -C src/libsodium install >/dev/null
  make install-pkgconfigDATA >/dev/null
}

step autoreconf regenerate
step configure configure
step compile make -C src/libsodium -j"$jobs"
step install install_library

# sodium/export.h marks its functions dllimport on Windows unless SODIUM_STATIC.
sed -i '/^Cflags:/{/SODIUM_STATIC/!s/$/ -DSODIUM_STATIC/}' "$prefix/lib/pkgconfig/libsodium.pc"
