#!/usr/bin/env bash
# Builds liblzma alone (no xz, xzdec, tests, translations or documents)
# through xz's CMake build, which probes far less than its configure script,
# and installs the library, its headers, its CMake package files and a
# liblzma.pc made from the autotools template (the CMake build writes none).
# On Windows the CMake build takes Vista threads: native condition variables
# instead of the Windows 95 emulation, as --enable-threads=vista would.
#   xz.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

build="$src/build-windows"
configure() {
  cmake -S "$src" -B "$build" -G Ninja --toolchain "$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$CFLAGS -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF >/dev/null
}
install_library() {
  cmake --install "$build" --component liblzma_Development >/dev/null
}

step configure configure
step compile cmake --build "$build" --target liblzma -j"$jobs"
step install install_library

grep -q 'MYTHREAD_VISTA' "$build/build.ninja" || { echo "xz.sh: liblzma was not built with Vista threads" >&2; exit 1; }
version=$(awk '/^#define LZMA_VERSION_(MAJOR|MINOR|PATCH) / { v = v (v == "" ? "" : ".") $3 } END { print v }' \
  "$src/src/liblzma/api/lzma/version.h")
mkdir -p "$prefix/lib/pkgconfig"
# lzma.h marks its functions dllimport on Windows unless LZMA_API_STATIC.
sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
  -e 's|@includedir@|${prefix}/include|' -e '/^URL:/d' \
  -e "s|@PACKAGE_VERSION@|$version|" -e 's|@PTHREAD_CFLAGS@ @LIBS@||' \
  -e '/^Cflags:/s/$/ -DLZMA_API_STATIC/' \
  "$src/src/liblzma/liblzma.pc.in" >"$prefix/lib/pkgconfig/liblzma.pc"
