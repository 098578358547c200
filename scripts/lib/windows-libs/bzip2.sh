#!/usr/bin/env bash
# Builds libbz2.a alone (no programs, no tests) and installs it with its
# header and a pkg-config file, which bzip2's makefile does not write.
#   bzip2.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

make -C "$src" -j"$jobs" libbz2.a CC="$CC" AR="$AR" RANLIB="$RANLIB" \
  CFLAGS="$CFLAGS -D_FILE_OFFSET_BITS=64"

install -D -m 644 "$src/libbz2.a" "$prefix/lib/libbz2.a"
install -D -m 644 "$src/bzlib.h" "$prefix/include/bzlib.h"
version=$(sed -n 's/^# bzip2\/libbzip2 version \([0-9.]*\) .*/\1/p' "$src/Makefile" | head -n 1)
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/bzip2.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: bzip2
Description: bzip2 compression library
Version: $version
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir}
PC
