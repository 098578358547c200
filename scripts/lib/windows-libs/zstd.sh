#!/usr/bin/env bash
# Builds libzstd.a alone through lib/Makefile (no programs, no tests) and
# installs it with its headers and libzstd.pc.
#   zstd.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"

args=(CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$CFLAGS" PREFIX="$prefix")
make -C "$src/lib" -j"$jobs" libzstd.a "${args[@]}"
make -C "$src/lib" install-static install-includes install-pc "${args[@]}"
