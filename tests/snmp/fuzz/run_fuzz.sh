#!/bin/sh
# Builds the fuzz targets alone with clang (libFuzzer, ASan, UBSan) and runs
# each for a bounded time from the corpus kept beside this script: the BER
# decoder (corpus/) and the identifier and value texts (text_corpus/).
#   tests/snmp/fuzz/run_fuzz.sh build-dir [seconds for each target]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$1
seconds=${2:-30}

CC=clang CXX=clang++ GANLET_TARGETS="snmp_decode_fuzz asn_text_fuzz" \
  "$root/scripts/setup.sh" "$build" -DGANLET_SANITIZE=address -DGANLET_FUZZ=ON \
  -DGANLET_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link

# New inputs go to a scratch folder, never into a corpus of the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run TARGET CORPUS WHAT
run() {
  mkdir "$work/$1" "$work/$1-artifacts"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$1-artifacts/" "$work/$1" "$here/$2" \
      >"$work/$1.log" 2>&1; then
    tail -n 60 "$work/$1.log" >&2
    for crash in "$work/$1-artifacts"/*; do
      [ -f "$crash" ] && { echo "input $crash:" >&2; od -A x -t x1 "$crash" | head -n 40 >&2; }
    done
    echo "fuzz: $3 failed on an input" >&2
    exit 1
  fi
  echo "$1:"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$1.log" || true
}

run snmp_decode_fuzz corpus "the decoder"
run asn_text_fuzz text_corpus "the identifier and value texts"
