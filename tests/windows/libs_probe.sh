#!/usr/bin/env bash
# Builds tests/windows/libs_probe.cpp against the prefix of
# scripts/windows-libs.sh (flags from its pkg-config files, -static), checks
# that the program needs no DLL beyond Windows' own, and runs it under Wine,
# with TLS handshakes to servers on 127.0.0.1 (openssl s_server) whose
# certificates a CA made here signs: one names IP:127.0.0.1 and
# DNS:localhost, as the tests' server does; the other names 127.0.0.1 only
# as a DNS name and IP:127.0.0.2, which a host given as 127.0.0.1 must not
# match; a third names IP:127.0.0.1 but is signed by itself.
#   tests/windows/libs_probe.sh [PREFIX]
# PREFIX defaults to what scripts/windows-libs.sh prints (building it if it
# is not cached). Output goes to build/windows-libs-probe/, with a Wine prefix
# of its own there unless WINEPREFIX is set.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
host=x86_64-w64-mingw32

prefix=${1:-$("$repo/scripts/windows-libs.sh" | tail -n 1)}
out="$repo/build/windows-libs-probe"
mkdir -p "$out"

# Only the cross pkg-config files: the prefix's and mingw-w64's zlib.pc.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig"
modules=(libcurl bzip2 liblzma libzstd libsodium libisal zlib)
read -r -a flags < <(pkg-config --static --cflags --libs "${modules[@]}")
echo "flags: ${flags[*]}"
# Lean windows.h, as the launcher builds: curl.h wants winsock2.h before the
# full windows.h, which bzlib.h includes first.
$host-g++-posix -std=c++20 -O2 -Wall -Wextra -DWIN32_LEAN_AND_MEAN -static -o "$out/libs_probe.exe" \
  "$repo/tests/windows/libs_probe.cpp" "${flags[@]}"

# Every DLL it imports must be one Windows itself provides.
dlls=$($host-objdump -p "$out/libs_probe.exe" | awk '/DLL Name:/ { print $3 }' | sort -u)
echo "imports: $(echo $dlls)"
foreign=$(grep -viE '^(kernel32|advapi32|user32|shell32|ws2_32|crypt32|bcrypt|secur32|wldap32|normaliz|iphlpapi|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' <<<"$dlls" || true)
if [ -n "$foreign" ]; then
  echo "libs_probe.exe needs DLLs Windows does not provide: $foreign" >&2
  exit 1
fi

export WINEPREFIX="${WINEPREFIX:-$out/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
certs="$out/certs"
rm -rf "$certs"
mkdir -p "$certs"
# full_width CERT: its ECDSA signature's r and s are 32 bytes each. Wine's
# crypt32 checks a signature with a shorter one wrongly (one certificate in
# about 128: see wine_ecdsa_width in tests/support/test_certificates.cpp), so
# every certificate here is signed again until it is.
full_width() {
  local at
  at=$(openssl asn1parse -in "$1" | awk '/BIT STRING/ { at = $1 } END { sub(/:.*/, "", at); print at }')
  [ "$(openssl asn1parse -in "$1" -strparse "$at" | awk -F: '/INTEGER/ { print length($NF) }' | sort -u)" = 64 ]
}
# make_certificate NAME SUBJECT_ALT_NAMES: a P-256 key and a certificate
# for it signed by the CA.
make_certificate() {
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=libs probe $1" \
    -keyout "$certs/$1.key" -out "$certs/$1.csr" 2>/dev/null
  until [ -f "$certs/$1.pem" ] && full_width "$certs/$1.pem"; do
    openssl x509 -req -in "$certs/$1.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial \
      -days 2 -extfile <(printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\n' "$2") -out "$certs/$1.pem" 2>/dev/null
  done
}
until [ -f "$certs/ca.pem" ] && full_width "$certs/ca.pem"; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=libs probe CA" -days 2 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$certs/ca.key" -out "$certs/ca.pem" 2>/dev/null
done
make_certificate ip "IP:127.0.0.1,DNS:localhost"
make_certificate other-ip "DNS:127.0.0.1,IP:127.0.0.2"
# Names 127.0.0.1 but signs itself: the address matching must not stand in
# for the chain.
until [ -f "$certs/stranger.pem" ] && full_width "$certs/stranger.pem"; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=libs probe stranger" -days 2 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$certs/stranger.key" -out "$certs/stranger.pem" 2>/dev/null
done

servers=()
trap 'kill "${servers[@]}" 2>/dev/null || true' EXIT
# start_server NAME: an s_server for NAME's certificate, its port in
# server_port (set here, not printed: a $(...) subshell would keep the
# server's process id from the trap above).
start_server() {
  openssl s_server -accept 127.0.0.1:0 -cert "$certs/$1.pem" -key "$certs/$1.key" -www \
    >"$certs/$1.server" 2>&1 </dev/null &
  servers+=($!)
  local i
  for i in $(seq 50); do
    grep -q '^ACCEPT' "$certs/$1.server" && break
    sleep 0.1
  done
  server_port=$(sed -n 's/^ACCEPT 127.0.0.1:\([0-9]*\)$/\1/p' "$certs/$1.server")
  [ -n "$server_port" ] || { echo "openssl s_server did not start: $(cat "$certs/$1.server")" >&2; exit 1; }
}
start_server ip
ip_port=$server_port
start_server other-ip
other_port=$server_port
start_server stranger
stranger_port=$server_port
ca="Z:${certs//\//\\}\\ca.pem"
https_cases=(
  "https://127.0.0.1:$ip_port/" "$ca" ok
  "https://localhost:$ip_port/" "$ca" ok
  "https://127.0.0.1:$other_port/" "$ca" refused
  "https://localhost:$other_port/" "$ca" refused
  "https://127.0.0.1:$stranger_port/" "$ca" refused
)

# Wine's helper processes outlive the program and hold a pipe open, so the
# output goes to a file first.
log="$out/libs_probe.log"
status=0
wine "$out/libs_probe.exe" "${https_cases[@]}" >"$log" 2>&1 </dev/null || status=$?
cat "$log"
exit "$status"
