#!/usr/bin/env bash
# Sets up, builds, starts the local development services and then the launcher
# pointed at them. Closing the launcher stops the services. Without a display
# the launcher runs under Xvfb (a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
ORLIX_SKIP_ASAN=1 ./scripts/build.sh

work=build/devservices
# The sample game published with orlix-publish, as the studio publishes the
# real one (once; remove the directory to publish again).
content="$work/store"
mkdir -p "$work"
if [ ! -f "$content/version-history.json" ]; then
  python3 tools/sample-game/publish_sample_game.py "$content"
fi
# Signed with the development content key, and renewed at each start as a
# studio's daily job renews its store (a store published unsigned before is
# signed now). The services print its public key as ORLIX_CONTENT_PUBKEY,
# which the launcher below is started with.
ORLIX_PUBLISH_SIGNING_KEY=tools/signing/dev-content-key.secret \
  build/bin/orlix-publish resign --store "$content" --expires-in 30 >/dev/null
# A newer launcher (a copy of this build, as 0.2.0) signed with the development
# key, so the update banner and "Restart to apply" can be tried.
tools/devservices/publish_dev_update.sh "$work/update" https://127.0.0.1:8445 >/dev/null

log="$work/services.log"
build/bin/orlix-devservices --content "$content" --update "$work/update" >"$log" 2>&1 &
services=$!
stop_services() {
  if kill -0 "$services" 2>/dev/null; then
    kill -INT "$services" 2>/dev/null || true
    wait "$services" 2>/dev/null || true
    echo "Development services stopped."
  fi
}
trap stop_services EXIT

for _ in $(seq 1 200); do
  grep -q "Press Ctrl-C to stop." "$log" 2>/dev/null && break
  if ! kill -0 "$services" 2>/dev/null; then
    cat "$log" >&2
    echo "The development services did not start (see above)." >&2
    exit 1
  fi
  sleep 0.05
done
sed '/Press Ctrl-C to stop./d' "$log"
echo "Request log: $log"

while IFS='=' read -r name value; do
  export "$name=$value"
done < <(sed -n 's/^  export \(ORLIX_[A-Z_]*=.*\)$/\1/p' "$log")

launcher=(scripts/lib/with-session-bus.sh build/bin/Launcher)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the launcher runs under Xvfb, a virtual display, so its window is not visible."
  launcher=(xvfb-run -a -s "-screen 0 1280x800x24" "${launcher[@]}")
fi
echo "Starting the launcher; close its window (or press Ctrl-C) to stop everything."
status=0
"${launcher[@]}" || status=$?
exit "$status"
