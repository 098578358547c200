#!/usr/bin/env bash
# Builds librsync's DLL (no rdiff program, no tests, no compression, its own
# BLAKE2) with CMake and the mingw-w64 toolchain of the launcher, and
# installs the DLL, its import library, the headers and the licence texts.
# libgcc is linked in, so the DLL needs nothing beside it but the system's.
#   build.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/../windows-libs/cross-env.sh"

build="$src/build-windows"
configure() {
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_RDIFF=OFF -DENABLE_COMPRESSION=OFF -DENABLE_TRACE=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_POPT=ON -DCMAKE_DISABLE_FIND_PACKAGE_libb2=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON \
    -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -Wl,--no-insert-timestamp" >/dev/null
}
install_library() {
  cmake --install "$build" >/dev/null
  rm -rf "$prefix/share"
  install -m 644 "$src/COPYING" "$prefix/COPYING"
  install -m 644 "$src/debian/copyright" "$prefix/copyright"
}
step configure configure
step compile cmake --build "$build" -j"$jobs" --target rsync
step install install_library
