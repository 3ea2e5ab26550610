#!/bin/sh
# Sets up, builds, checks the layering, the format and the commit subjects,
# and passes the tests:
# the plain build, then the AddressSanitizer + UndefinedBehaviorSanitizer
# build, then the fuzz targets, then the suites named "...Threads" once more
# under ThreadSanitizer (only their programs are built).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build"
# Includes go only downward (platform <- common <- Snmp <- plugin; engine <- ui).
"$root/scripts/check_layers.py" "$root"
# Every C and C++ file is formatted as .clang-format says.
"$root/scripts/check_format.sh"
# Commit subjects stay within 72 characters.
"$root/scripts/check_commits.py"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 600

"$root/scripts/setup.sh" "$root/build-asan" -DGANLET_SANITIZE=address -DGANLET_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 900

# The fuzz targets of the BER decoder and of the identifier and value texts: a
# small clang build of them alone, each run for a bounded time (seconds).
"$root/tests/snmp/fuzz/run_fuzz.sh" "$root/build-fuzz" 30

GANLET_TARGETS="common_tests snmp_tests snmpv3_tests plugin_tests_netns sending_tests" \
  "$root/scripts/setup.sh" "$root/build-tsan" -DGANLET_SANITIZE=thread -DGANLET_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" --timeout 600 -R 'Threads\.'
