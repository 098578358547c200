#!/usr/bin/env bash
# Builds liblzma alone (no xz, xzdec, scripts, translations or documents)
# and installs the library, its headers and liblzma.pc.
#   xz.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

build="$src/build-windows"
mkdir -p "$build"
cd "$build"
# Vista threads: native condition variables instead of the Windows 95 emulation.
"$src/configure" --host="$host" --prefix="$prefix" \
  --disable-shared --enable-static --enable-threads=vista \
  --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
  --disable-lzma-links --disable-scripts --disable-doc --disable-nls \
  --disable-dependency-tracking >/dev/null
make -C src/liblzma -j"$jobs"
make -C src/liblzma install

# lzma.h marks its functions dllimport on Windows unless LZMA_API_STATIC.
sed -i '/^Cflags:/{/LZMA_API_STATIC/!s/$/ -DLZMA_API_STATIC/}' "$prefix/lib/pkgconfig/liblzma.pc"
