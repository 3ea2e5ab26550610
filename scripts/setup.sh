#!/bin/sh
# Installs every Debian package the build and the tests need (only those
# missing), then configures and builds. Quiet on success.
#   scripts/setup.sh [build-dir] [cmake options...]
# GANLET_TARGETS, when set, names the only targets to build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

fail() {
  cat "$log" >&2
  echo "setup: $1 failed" >&2
  exit 1
}

missing=
for pkg in $(grep -v '^#' "$root/scripts/packages.txt"); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  sudo=
  [ "$(id -u)" = 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  # Package scripts must not start the system's snmpd: tests start their own.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
    trap 'rm -f "$log"; $sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get install -y -q --no-install-recommends $missing >"$log" 2>&1 ||
    { $sudo apt-get update -q >"$log" 2>&1 &&
      $sudo apt-get install -y -q --no-install-recommends $missing >"$log" 2>&1; } ||
    fail "installing$missing"
fi

generator=
[ -f "$build/CMakeCache.txt" ] || generator="-G Ninja"
cmake -S "$root" -B "$build" $generator -DGANLET_WERROR=ON "$@" >"$log" 2>&1 || fail "configuring"
# A compiler takes up to about 700 MiB here: run no more of them than memory
# holds (GANLET_JOBS overrides), so a shared machine slows down instead of
# thrashing.
jobs=${GANLET_JOBS:-}
if [ -z "$jobs" ]; then
  cores=$(nproc)
  avail=$(awk '/^MemAvailable:/ { print int($2 / 1024 / 700) }' /proc/meminfo 2>/dev/null)
  jobs=${avail:-$cores}
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  [ "$jobs" -lt 2 ] && jobs=2
fi
cmake --build "$build" -j "$jobs" ${GANLET_TARGETS:+--target $GANLET_TARGETS} >"$log" 2>&1 ||
  fail "building"
