#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  # toolchain and core libraries
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # archive decoders
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libisal-dev
  # signatures
  libsodium-dev minisign
  # deltas (the launcher links Debian's librsync2; scripts/windows-librsync.sh
  # builds the Windows DLL from the same source package)
  librsync-dev
  # credential store (Secret Service) and its test daemon
  libsecret-1-dev gnome-keyring dbus dbus-x11
  # web-view host
  libwebkit2gtk-4.1-dev libbrotli-dev brotli xvfb xauth webkit2gtk-driver
  # real X input for the window host's tests (typing, keys)
  xdotool
  # the Linux package's checks (the desktop entry, the window's class; setpriv
  # runs the installed launcher as a player)
  desktop-file-utils x11-utils util-linux
  # Windows cross-build and its runner
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev
  # Windows libraries built from Debian's source packages (scripts/windows-libs.sh)
  dpkg-dev make nasm autoconf automake libtool
  # the Windows installer (makensis) and its Authenticode signatures
  nsis osslsigncode
  # Debian's and the software centres' checks of the Linux package
  lintian appstream
  # the proxy the Windows backend's system proxy settings are tested against
  tinyproxy
  # fixtures and peer tools for benchmarks
  7zip unzip zip libarchive-tools nginx-light python3 curl procps time openssl
  # the delta benchmark's peers (bench/delta/run.sh)
  xdelta3 zstd rdiff
  # browser for front-end layout tests
  chromium
  # an S3-compatible object store for orlix-publish (74-publish-s3.sh: a
  # one-node Ceph cluster and its radosgw)
  ceph-mon ceph-osd radosgw
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
