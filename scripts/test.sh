#!/bin/sh
# Sets up, builds, checks the layering and passes the tests: the plain build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the decoder's
# fuzz target, then the suites named "...Threads" once more under
# ThreadSanitizer (only their programs are built).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build"
# Includes go only downward (platform <- common <- Snmp <- plugin; engine <- ui).
"$root/scripts/check_layers.py" "$root"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 600

"$root/scripts/setup.sh" "$root/build-asan" -DGANLET_SANITIZE=address -DGANLET_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 900

# The BER decoder's fuzz target: a small clang build of it alone, run for a bounded time.
"$root/tests/snmp/fuzz/run_fuzz.sh" "$root/build-fuzz" 45

GANLET_TARGETS="common_tests snmp_tests snmpv3_tests plugin_tests_netns sending_tests" \
  "$root/scripts/setup.sh" "$root/build-tsan" -DGANLET_SANITIZE=thread -DGANLET_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" --timeout 600 -R 'Threads\.'
