#!/usr/bin/env bash
# The session store's Linux backend against a real gnome-keyring-daemon, in a
# private D-Bus session with a keyring unlocked by a test password, under a
# temporary HOME: the user's own keyring is never touched.
set -euo pipefail
cd "$(dirname "$0")/../.."
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
# The shared suppressions plus GLib's one-time allocations inside libsecret.
cat tests/lsan.supp tests/keyring/lsan.supp > "$home/lsan.supp"
export LSAN_OPTIONS="suppressions=$home/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- bash -c '
    set -euo pipefail
    printf "orlix-test-password" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    trap "kill $daemon 2>/dev/null || true; wait $daemon 2>/dev/null || true" EXIT
    # Wait until the daemon owns the Secret Service name on the bus.
    for _ in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.1
    done
    build/asan/bin/keyring_tests
  '
