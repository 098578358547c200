#!/usr/bin/env bash
# Sets up everything a fresh machine lacks, builds, and runs every test.
# Each stage under scripts/test-stages/ runs in name order; any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
./scripts/build.sh

for stage in scripts/test-stages/*.sh; do
  echo "=== ${stage##*/}"
  bash "$stage"
done
echo "=== all tests passed"
