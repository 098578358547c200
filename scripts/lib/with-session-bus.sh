#!/usr/bin/env bash
# Runs a command with a D-Bus session bus and an unlocked Secret Service, which
# the launcher's credential store needs. When a session bus is already there
# (a desktop session), the command runs as it is.
#   scripts/lib/with-session-bus.sh COMMAND [ARGS...]
set -euo pipefail

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ "${ORLIX_PRIVATE_SESSION_BUS:-0}" != 1 ]; then
  exec "$@"
fi

if [ "${ORLIX_INSIDE_SESSION_BUS:-0}" != 1 ]; then
  export ORLIX_INSIDE_SESSION_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

# Inside the private bus: a keyring daemon whose login keyring is unlocked with
# an empty password, kept under the current XDG data directory.
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
exec "$@"
