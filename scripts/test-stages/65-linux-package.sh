#!/usr/bin/env bash
# The Linux package: builds the launcher's .deb, checks what it declares and
# holds, has Debian's lintian and AppStream's validator judge it, installs it
# with apt-get, starts the installed launcher under a private Xvfb display and
# sees the sign-in screen, then removes it. The package is removed however the
# stage ends. Time: about a minute (lintian takes half of it).
set -euo pipefail
cd "$(dirname "$0")/../.."
export PYTHONDONTWRITEBYTECODE=1

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -y -qq "$@"; }
installed() { dpkg-query -W -f='${Status}' orlix-launcher 2>/dev/null | grep -q "install ok installed"; }

echo "== Debian versions of launcher versions"
cmake -P tests/package/debian_version_cases.cmake

echo "== Building the package"
cmake --preset default >/dev/null
cmake --build build --target linux-package
version=$(sed -n 's/^ORLIX_VERSION:STRING=//p' build/CMakeCache.txt)
debian_version=$(cmake -DVERSION="$version" -P tests/package/debian_version_one.cmake 2>&1)
deb="build/Orlix-Launcher-${version}-$(dpkg --print-architecture).deb"

echo "== Checking $deb"
python3 tests/package/check_deb.py "$deb" "$debian_version"
python3 tests/package/check_deb_faults.py "$deb" "$debian_version"

echo "== lintian (overrides shipped in the package, each with its reason)"
# Errors and warnings fail the stage unless the package's own override file
# explains them; what it overrides is shown.
lintian --fail-on error,warning --show-overrides --tag-display-limit 0 "$deb"

echo "== appstreamcli validate (the metainfo)"
metainfo_dir=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$metainfo_dir" ./usr/share/metainfo/com.orlix.launcher.metainfo.xml
status=0
appstreamcli validate --no-net "$metainfo_dir/usr/share/metainfo/com.orlix.launcher.metainfo.xml" || status=$?
rm -rf "$metainfo_dir"
[ "$status" -eq 0 ]

# A package left installed by an earlier run goes first, so what runs below
# is this build's.
remove_package() {
  if installed; then
    apt_get remove orlix-launcher >/dev/null
  fi
}
remove_package
trap remove_package EXIT

echo "== Installing and starting the installed launcher"
apt_get install "./$deb" >/dev/null
installed
[ "$(dpkg-query -W -f='${Version}' orlix-launcher)" = "$debian_version" ]
python3 tests/package/installed_launcher.py

# ---- The player's own game folder ------------------------------------------
# The installed launcher run by a player, who may not write /usr/bin, offers
# "client" in the player's data folder and installs the sample game there
# (tests/package/player_folder.py, about 20 s). Root may write anywhere, so a
# root run starts it as the unprivileged user nobody through setpriv, with
# what it needs of the checkout copied where that user can read it.
echo "== A player's launcher installs the game into the player's own folder"
if [ "$(id -u)" -ne 0 ]; then
  python3 tests/package/player_folder.py
else
  player_copy=$(mktemp -d "${TMPDIR:-/tmp}/orlix-player-XXXXXX")
  mkdir -p "$player_copy/repo/tests" "$player_copy/repo/tools" "$player_copy/repo/build/bin" "$player_copy/tmp"
  cp -r tests/e2e tests/devservices tests/package "$player_copy/repo/tests/"
  cp -r tools/sample-game tools/signing "$player_copy/repo/tools/"
  cp build/bin/orlix-devservices build/bin/orlix-publish "$player_copy/repo/build/bin/"
  chmod -R a+rX "$player_copy"
  chown nobody "$player_copy/tmp"
  # The X server of the player's world, unprivileged, cannot make its socket directory.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
  player_status=0
  setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env TMPDIR="$player_copy/tmp" HOME="$player_copy/tmp" \
    python3 "$player_copy/repo/tests/package/player_folder.py" || player_status=$?
  rm -rf "$player_copy"
  [ "$player_status" -eq 0 ]
fi
# ---- end of the player's own game folder -----------------------------------

echo "== Removing the package"
apt_get remove orlix-launcher >/dev/null
if installed || [ -e /usr/bin/orlix-launcher ] || [ -e /usr/share/applications/com.orlix.launcher.desktop ]; then
  echo "FAILED: orlix-launcher is still installed after apt-get remove" >&2
  exit 1
fi
echo "Linux package: $deb ($(stat -c %s "$deb") bytes) installed, started, removed"
