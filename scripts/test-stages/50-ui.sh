#!/usr/bin/env bash
# The front end: unit tests against a fake host (jsdom), the production build,
# and the layout of every screen in Debian's Chromium at the window's size.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

npm run typecheck --silent
npx vitest run
npm run build --silent
node tests/browser/layout.mjs
