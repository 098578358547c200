#!/usr/bin/env bash
# Fuzzes the ZIP reader briefly: libFuzzer under AddressSanitizer and UBSan,
# seeded with the fixture archives, about 60 seconds (ORLIX_FUZZ_SECONDS).
# The corpus it grows stays in build/fuzz/zip-corpus for the next run. Any
# crash, sanitizer report, time-out or memory blow-up fails the stage and
# leaves the input in build/fuzz/ (crash-*, timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${ORLIX_FUZZ_SECONDS:-60}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_BUILD_FUZZ=ON -DORLIX_BUILD_TESTS=OFF -DORLIX_BUILD_SHELL=OFF >/dev/null
cmake --build build/fuzz --target zip_fuzz

corpus=build/fuzz/zip-corpus
mkdir -p "$corpus"
cp tests/fixtures/zip/*.zip "$corpus"/
build/fuzz/bin/zip_fuzz "$corpus" -dict=tests/fuzz/zip.dict -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix=build/fuzz/ -print_final_stats=1 2>&1 \
  | grep -v -e '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)' -e '^[[:space:]]NEW_FUNC'
