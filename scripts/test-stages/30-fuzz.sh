#!/usr/bin/env bash
# Fuzzes every reader of outside input briefly: each libFuzzer target of
# tests/fuzz/ under AddressSanitizer and UBSan, seeded with its seeds (and the
# ZIP reader with the fixture archives), with its dictionary where it has one,
# ORLIX_FUZZ_SECONDS each (10; the ZIP reader, the slowest to explore, 60).
# ORLIX_FUZZ_TARGETS="json zip" runs only those. The corpora the runs grow
# stay in build/fuzz/<target>-corpus for the next run. Any crash, broken
# property, sanitizer report, time-out or memory blow-up fails the stage and
# leaves the input in build/fuzz/ (crash-*, timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/../.."

all_targets=(zip zip_roundtrip json catalogue account_reply manifest minisign semver rfc3339 keep_set file_list s3_xml redirect
  proxy_bypass proxy_answer)
read -r -a targets <<<"${ORLIX_FUZZ_TARGETS:-${all_targets[*]}}"

cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_BUILD_FUZZ=ON -DORLIX_BUILD_TESTS=OFF -DORLIX_BUILD_SHELL=OFF >/dev/null
cmake --build build/fuzz --target "${targets[@]/%/_fuzz}"

for target in "${targets[@]}"; do
  seconds="${ORLIX_FUZZ_SECONDS:-10}"
  if [[ "$target" == zip && -z "${ORLIX_FUZZ_SECONDS:-}" ]]; then seconds=60; fi
  corpus="build/fuzz/$target-corpus"
  mkdir -p "$corpus"
  if [[ -d "tests/fuzz/seeds/$target" ]]; then cp "tests/fuzz/seeds/$target"/* "$corpus"/; fi
  if [[ "$target" == zip ]]; then cp tests/fixtures/zip/*.zip "$corpus"/; fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/ -print_final_stats=1)
  if [[ -f "tests/fuzz/$target.dict" ]]; then options+=(-dict="tests/fuzz/$target.dict"); fi
  echo "--- ${target}_fuzz, ${seconds} s"
  build/fuzz/bin/"$target"_fuzz "$corpus" "${options[@]}" 2>&1 \
    | grep -v -e '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)' -e '^[[:space:]]NEW_FUNC' -e '^INFO: ' \
    | sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d'
done
