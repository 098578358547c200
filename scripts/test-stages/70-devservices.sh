#!/usr/bin/env bash
# The development services and the sample game, then the launcher's commands
# (orlix-invoke) against them. Commands not built yet are reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
export PYTHONDONTWRITEBYTECODE=1
python3 -m unittest discover -s tests/devservices -p 'test_*.py' -v
