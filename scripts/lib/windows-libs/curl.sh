#!/usr/bin/env bash
# Builds a static libcurl for Windows with Schannel as its TLS backend and
# zlib (mingw-w64's, from libz-mingw-w64-dev), through curl's CMake build: no
# curl program, tests or manual, no OpenSSL, libssh2, libpsl, libidn2,
# nghttp2, brotli or zstd, no LDAP, and no probing of warning flags (about
# forty compiler runs). Installs the library, its headers, libcurl.pc and
# its CMake package files.
#   curl.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
. "$(dirname "${BASH_SOURCE[0]}")/cross-env.sh"
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

# dpkg-source applies Debian's whole series, whose last two patches rename
# the library for the GnuTLS and NSS flavours; Debian's own build pops them
# for the plain one, and so do we.
for p in 99_nss.patch 90_gnutls.patch; do
  patch -d "$src" -R -p1 -s <"$src/debian/patches/$p"
done

zlib=/usr/$host/lib/libz.a
cmake -S "$src" -B "$src/build-windows" -G Ninja \
  --toolchain "$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPICKY_COMPILER=OFF \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR="/usr/$host/include" >/dev/null
cmake --build "$src/build-windows" -j"$jobs"
cmake --install "$src/build-windows" >/dev/null

# Only the library: curl-config describes the build machine's paths.
rm -rf "$prefix/bin"
# Consumers of the static library must define CURL_STATICLIB (curl.h marks
# its functions dllimport otherwise), which curl 7.88's CMake build leaves
# out of libcurl.pc; and zlib is named, not pinned to this machine's path.
sed -i -e '/^Cflags:/{/CURL_STATICLIB/!s/$/ -DCURL_STATICLIB/}' -e "s| $zlib| -lz|g" \
  "$prefix/lib/pkgconfig/libcurl.pc"
