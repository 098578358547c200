#!/usr/bin/env bash
# The backend's requests under Wine take the player's Internet Settings, read
# through WinHttpGetIEProxyConfigForCurrentUser: orlix-invoke.exe (the same
# backend and HTTP client as Launcher.exe) against the development services,
# with Debian's tinyproxy on 127.0.0.1 (a ConnectPort line per service port,
# its log read after each case):
#   - a static proxy with "<local>;<-loopback>" (the services are on this
#     machine, which goes direct otherwise): login and download_update go
#     through it (a CONNECT for each service's port in the log);
#   - the same with a bypass entry for the account service: login goes direct;
#   - a proxy that is not there: login fails with the HTTP client's text;
#   - without "<-loopback>", 127.0.0.1 goes direct: login past tinyproxy
#     (no new CONNECT) and past the dead proxy;
#   - the environment first: https_proxy names tinyproxy where the settings
#     name the dead proxy, and no_proxy sends a request past the dead proxy.
# The settings are written as Windows keeps them for the user: the
# connection's settings record (Internet Settings\Connections,
# DefaultConnectionSettings: version, counter, flags, then the proxy list, the
# bypass list and the script's URL, each a 32-bit length and its characters),
# which is what WinHTTP reads under Wine, and beside it ProxyEnable,
# ProxyServer and ProxyOverride; all are removed at the end. Runs in the windows preset's prefix; needs build/windows's
# orlix-invoke.exe and the default build's orlix-devservices. About 30 s.
#   tests/windows/system_proxy.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/windows
invoke="$PWD/$out/bin/orlix-invoke.exe"
export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orlix-system-proxy-XXXXXX")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for value in ProxyEnable ProxyServer ProxyOverride; do wine reg delete "$key" /v "$value" /f >/dev/null 2>&1 || true; done
  wine reg delete "$key\Connections" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

on_drive_z() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port_of() { sed -E 's|^https://[^:/]+:([0-9]+).*|\1|' <<<"$1"; }

source scripts/lib/devservices-on-free-ports.sh
python3 tools/sample-game/publish_sample_game.py "$work/services/content" --pad-kib 16 >/dev/null
start_devservices "$work/services"
account_url=$(service_setting ORLIX_ACCOUNT_URL)
content_url=$(service_setting ORLIX_CONTENT_URL)
account_port=$(port_of "$account_url")
content_port=$(port_of "$content_url")

proxy_port=$(free_port)
dead_port=$(free_port)
log="$work/tinyproxy.log"
cat >"$work/tinyproxy.conf" <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 60
LogFile "$log"
LogLevel Info
MaxClients 20
Allow 127.0.0.1
ConnectPort $account_port
ConnectPort $content_port
CONF
tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "Accepting connections\|listening on" "$log" "$work/tinyproxy.out" 2>/dev/null && break; sleep 0.1; done

internet_settings() {  # SERVER OVERRIDE
  local record
  # Flags 3: direct connections and the proxy (2) allowed.
  record=$(python3 -c '
import struct, sys
server, bypass = (text.encode() for text in sys.argv[1:])
record = struct.pack("<III", 0x46, 1, 3)
for text in (server, bypass, b""):
    record += struct.pack("<I", len(text)) + text
print((record + bytes(32)).hex())' "$1" "$2")
  wine reg add "$key\Connections" /v DefaultConnectionSettings /t REG_BINARY /d "$record" /f >/dev/null
  wine reg add "$key" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
  wine reg add "$key" /v ProxyServer /t REG_SZ /d "$1" /f >/dev/null
  wine reg add "$key" /v ProxyOverride /t REG_SZ /d "$2" /f >/dev/null
}

# Runs orlix-invoke.exe COMMAND ARGS with the services' settings and the extra
# environment NAME=VALUE...; its output in $answer.
call() {
  local command=$1 args=$2
  shift 2
  answer=$(env ORLIX_CA_FILE="$(on_drive_z "$(service_setting ORLIX_CA_FILE)")" ORLIX_ACCOUNT_URL="$account_url" \
    ORLIX_CONTENT_URL="$content_url" ORLIX_UPDATE_URL="$(service_setting ORLIX_UPDATE_URL)" ORLIX_CONNECT_TIMEOUT=10 "$@" \
    wine "$invoke" "$command" "$args" 2>&1 </dev/null || true)
}
connects_to() { grep -c "CONNECT 127.0.0.1:$1 " "$log" 2>/dev/null || true; }

failed=0
expect() {  # NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; echo "  answer: $answer"; failed=1; fi
}
answer_has() { grep -qF -- "$1" <<<"$answer"; }

# With the settings SERVER OVERRIDE in place, a login that gets a session
# without a new CONNECT to the account service in tinyproxy's log.
expect_login_past_tinyproxy() {  # NAME SERVER OVERRIDE
  local before
  before=$(connects_to "$account_port")
  internet_settings "$2" "$3"
  call login "$login"
  expect "$1" answer_has '"ok":{"token":'
  expect "no new CONNECT to the account service" test "$(connects_to "$account_port")" -eq "$before"
}

login='{"args":{"email":"demo@orlix.dev","password":"orlix-demo"}}'
install_dir='{"installDir":"C:\\orlix-system-proxy\\game"}'
rm -rf "$WINEPREFIX/drive_c/orlix-system-proxy"

# 1. Through the static proxy.
internet_settings "127.0.0.1:$proxy_port" "<local>;<-loopback>"
call login "$login"
expect "login through the proxy" answer_has '"ok":{"token":'
expect "the proxy's log shows the CONNECT to the account service" test "$(connects_to "$account_port")" -ge 1
call download_update "$install_dir"
expect "download_update through the proxy" answer_has '"ok":null'
expect "the proxy's log shows the CONNECT to the content store" test "$(connects_to "$content_port")" -ge 1

# 2. A bypass entry for the account service's address and port.
expect_login_past_tinyproxy "login past the proxy by its bypass entry" \
  "127.0.0.1:$proxy_port" "<local>;<-loopback>;127.0.0.1:$account_port"

# 3. A proxy that is not there.
internet_settings "127.0.0.1:$dead_port" "<-loopback>"
call login "$login"
expect "a dead proxy fails with the HTTP client's text" answer_has "error sending request for url ($account_url/auth/sign-in)\""

# 4. This machine goes direct unless the list says "<-loopback>".
expect_login_past_tinyproxy "login to 127.0.0.1 past the proxy without <-loopback>" "127.0.0.1:$proxy_port" "<local>"
internet_settings "127.0.0.1:$dead_port" ""
call login "$login"
expect "login to 127.0.0.1 past a dead proxy without <-loopback>" answer_has '"ok":{"token":'

# 5. The environment first, where the settings name the dead proxy for this machine too.
internet_settings "127.0.0.1:$dead_port" "<-loopback>"
before=$(connects_to "$account_port")
call login "$login" https_proxy="http://127.0.0.1:$proxy_port"
expect "https_proxy comes before the settings" answer_has '"ok":{"token":'
expect "and its proxy took the request" test "$(connects_to "$account_port")" -gt "$before"
call login "$login" no_proxy=127.0.0.1
expect "no_proxy sends the request past the settings' proxy" answer_has '"ok":{"token":'

exit $failed
