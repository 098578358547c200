#!/usr/bin/env bash
# Builds ISA-L's static library with nasm through its plain makefile
# (Makefile.unx, whose arch=mingw target cross-builds for Windows), skipping
# the autotools, programs and tests, and installs it the way its "install"
# target would, plus libisal.pc.
#   isal.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

# have_threads only matters to ISA-L's programs; naming it skips a probe
# that make 4.3 feeds a stray backslash.
args=(-f Makefile.unx arch=mingw host_cpu=x86_64 CC="$CC" AR="$AR" AS=nasm have_threads=n)
make -C "$src" -j"$jobs" "${args[@]}" lib isa-l.h
headers=$(make -s -C "$src" "${args[@]}" --eval 'print-headers: ; @echo $(sort $(extern_hdrs))' print-headers)

install -D -m 644 "$src/bin/isa-l.a" "$prefix/lib/libisal.a"
mkdir -p "$prefix/include/isa-l"
for h in $headers include/types.h; do
  install -m 644 "$src/$h" "$prefix/include/isa-l/"
done
install -m 644 "$src/isa-l.h" "$prefix/include/isa-l.h"

version=$(make -s -C "$src" "${args[@]}" --eval 'print-version: ; @echo $(version)' print-version)
mkdir -p "$prefix/lib/pkgconfig"
sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' \
  -e 's|@libdir@|${exec_prefix}/lib|' -e 's|@includedir@|${prefix}/include|' \
  -e "s|@VERSION@|$version|" "$src/libisal.pc.in" >"$prefix/lib/pkgconfig/libisal.pc"
