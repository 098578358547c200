#!/usr/bin/env bash
# Builds a static libcurl for Windows with Schannel as its TLS backend and
# zlib (mingw-w64's, from libz-mingw-w64-dev), through curl's CMake build: no
# curl program, tests or manual, no OpenSSL, libssh2, libpsl, libidn2,
# nghttp2, brotli or zstd, and no probing of warning flags (about forty
# compiler runs). Of the protocols only HTTP and HTTPS, the only two the
# launcher allows a transfer (CURLOPT_PROTOCOLS_STR). Installs the library,
# its headers, libcurl.pc and its CMake package files.
#   curl.sh SOURCE_DIR PREFIX
set -euo pipefail
src=$1 prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/cross-env.sh"

patch_source() {
  # dpkg-source applies Debian's whole series, whose last two patches rename
  # the library for the GnuTLS and NSS flavours; Debian's own build pops
  # them for the plain one, and so do we.
  local p
  for p in 99_nss.patch 90_gnutls.patch; do
    patch -d "$src" -R -p1 -s <"$src/debian/patches/$p"
  done
  # Ours: Schannel matches a host given as an IP address against the
  # certificate's IP addresses (see the patch's header).
  patch -d "$src" -p1 -s <"$here/curl-schannel-ip-san.patch"
}

zlib=/usr/$host/lib/libz.a
protocols_off=()
for p in DICT FILE FTP GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB SMTP TELNET TFTP; do
  protocols_off+=("-DCURL_DISABLE_$p=ON")
done
configure() {
  cmake -S "$src" -B "$src/build-windows" -G Ninja --toolchain "$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$CFLAGS -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" -DPICKY_COMPILER=OFF \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF "${protocols_off[@]}" \
    -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR="/usr/$host/include" >/dev/null
}

step patch patch_source
step configure configure
step compile cmake --build "$src/build-windows" -j"$jobs"
step install cmake --install "$src/build-windows" >/dev/null

# Only the library: curl-config describes the build machine's paths.
rm -rf "$prefix/bin"
# Consumers of the static library must define CURL_STATICLIB (curl.h marks
# its functions dllimport otherwise), which curl 7.88's CMake build leaves
# out of libcurl.pc; and zlib is named, not pinned to this machine's path.
sed -i -e '/^Cflags:/{/CURL_STATICLIB/!s/$/ -DCURL_STATICLIB/}' -e "s| $zlib| -lz|g" \
  "$prefix/lib/pkgconfig/libcurl.pc"
