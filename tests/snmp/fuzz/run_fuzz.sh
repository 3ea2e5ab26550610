#!/bin/sh
# Builds the decoder's fuzz target alone with clang (libFuzzer, ASan, UBSan)
# and runs it for a bounded time from the corpus kept beside this script.
#   tests/snmp/fuzz/run_fuzz.sh build-dir [seconds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$1
seconds=${2:-45}

CC=clang CXX=clang++ GANLET_TARGETS=snmp_decode_fuzz \
  "$root/scripts/setup.sh" "$build" -DGANLET_SANITIZE=address -DGANLET_FUZZ=ON \
  -DGANLET_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link

# New inputs go to a scratch folder, never into the corpus of the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"
if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/bin/snmp_decode_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus" \
    >"$work/log" 2>&1; then
  tail -n 60 "$work/log" >&2
  for crash in "$work"/artifacts/*; do
    [ -f "$crash" ] && { echo "input $crash:" >&2; od -A x -t x1 "$crash" | head -n 40 >&2; }
  done
  echo "fuzz: the decoder failed on an input" >&2
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
