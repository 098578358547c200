#!/usr/bin/env bash
# Builds a static libcurl for Windows with Schannel as its TLS backend, SSPI,
# IPv6, the threaded resolver and zlib (mingw-w64's, from
# libz-mingw-w64-dev), through curl's own MinGW makefile, lib/Makefile.mk,
# which takes its settings from lib/config-win32.h instead of probing the
# compiler: curl's CMake build spent over two minutes of processor time on
# about a hundred test compilations before compiling anything. Of the
# protocols only HTTP and HTTPS, the only two the launcher allows a transfer
# (CURLOPT_PROTOCOLS_STR). No curl program, tests, manual or DLL. Installs
# the library, its headers and a libcurl.pc made from curl's template.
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

compile() {
  local defines=(-DCURL_STATICLIB) p
  for p in DICT FILE FTP GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB SMTP TELNET TFTP; do
    defines+=("-DCURL_DISABLE_$p")
  done
  # The objects go to lib/<triplet>/, which the makefile expects to exist.
  mkdir -p "$src/lib/$host"
  # From the environment, not the command line: the makefile appends its own
  # flags to these.
  CPPFLAGS="${defines[*]}" make -C "$src/lib" -f Makefile.mk -j"$jobs" \
    CFG=-schannel-sspi-ipv6-zlib ZLIB_PATH="/usr/$host" TRIPLET="$host" libcurl.a
}

install_library() {
  local version
  install -D -m 644 "$src/lib/libcurl.a" "$prefix/lib/libcurl.a"
  mkdir -p "$prefix/include/curl"
  install -m 644 "$src"/include/curl/*.h "$prefix/include/curl/"
  version=$(sed -n 's/^#define LIBCURL_VERSION "\(.*\)"$/\1/p' "$src/include/curl/curlver.h")
  # What a static link needs from Windows beside zlib; consumers of the
  # static library must define CURL_STATICLIB (curl.h marks its functions
  # dllimport otherwise).
  local libs="-lz -lws2_32 -lcrypt32 -lbcrypt -ladvapi32"
  mkdir -p "$prefix/lib/pkgconfig"
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e '/^supported_/d' -e '/^URL:/d' \
    -e "s|@CURLVERSION@|$version|" -e "s|@LIBCURL_NO_SHARED@|$libs|" -e "s|@LIBCURL_LIBS@|$libs|" \
    -e 's|@CPPFLAG_CURL_STATICLIB@|-DCURL_STATICLIB|' \
    "$src/libcurl.pc.in" >"$prefix/lib/pkgconfig/libcurl.pc"
}

step patch patch_source
step compile compile
step install install_library
